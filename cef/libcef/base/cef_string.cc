#include "include/internal/cef_string.h"

namespace cef_string_util {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at data[i], advancing i; malformed, overlong or
// surrogate sequences yield U+FFFD and consume one byte.
char32_t DecodeUtf8(const unsigned char* data, size_t len, size_t& i) {
  unsigned char c = data[i];
  if (c < 0x80) {
    ++i;
    return c;
  }
  int extra;
  char32_t cp;
  char32_t min;
  if ((c & 0xE0) == 0xC0) {
    extra = 1;
    cp = c & 0x1F;
    min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2;
    cp = c & 0x0F;
    min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3;
    cp = c & 0x07;
    min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  if (len - i <= static_cast<size_t>(extra)) {
    ++i;
    return kReplacement;
  }
  for (int k = 1; k <= extra; ++k) {
    unsigned char cc = data[i + k];
    if ((cc & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += extra + 1;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

}  // namespace

std::u16string Utf8ToUtf16(const char* data, size_t len) {
  std::u16string out;
  out.reserve(len);
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  size_t i = 0;
  while (i < len) {
    // ASCII runs are the common case; copy them without decoding.
    if (p[i] < 0x80) {
      out.push_back(p[i++]);
      continue;
    }
    AppendUtf16(out, DecodeUtf8(p, len, i));
  }
  return out;
}

std::string Utf16ToUtf8(const char16_t* data, size_t len) {
  std::string out;
  out.reserve(len);
  for (size_t i = 0; i < len; ++i) {
    char32_t c = data[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < len && data[i + 1] >= 0xDC00 &&
        data[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (data[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;  // lone surrogate
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::wstring Utf8ToWide(const char* data, size_t len) {
  std::wstring out;
  out.reserve(len);
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  size_t i = 0;
  while (i < len) out.push_back(static_cast<wchar_t>(DecodeUtf8(p, len, i)));
  return out;
}

std::string WideToUtf8(const wchar_t* data, size_t len) {
  std::string out;
  out.reserve(len);
  for (size_t i = 0; i < len; ++i) {
    char32_t c = static_cast<char32_t>(data[i]);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
    AppendUtf8(out, c);
  }
  return out;
}

}  // namespace cef_string_util

void CefString::FromString(const std::string& utf8) {
  str_ = cef_string_util::Utf8ToUtf16(utf8.data(), utf8.size());
}

void CefString::FromWString(const std::wstring& wide) {
  std::string utf8 = cef_string_util::WideToUtf8(wide.data(), wide.size());
  FromString(utf8);
}

std::string CefString::ToString() const {
  return cef_string_util::Utf16ToUtf8(str_.data(), str_.size());
}

std::wstring CefString::ToWString() const {
  std::string utf8 = ToString();
  return cef_string_util::Utf8ToWide(utf8.data(), utf8.size());
}
