#include "include/internal/cef_string.h"

#include <algorithm>
#include <cstdint>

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

// Decodes one code point at data[i], advancing i; a surrogate pair makes
// one, a lone surrogate yields U+FFFD.
char32_t DecodeUtf16(const char16_t* data, size_t len, size_t& i) {
  const char32_t c = data[i++];
  if (c < 0xD800 || c > 0xDFFF) return c;
  if (c <= 0xDBFF && i < len && data[i] >= 0xDC00 && data[i] <= 0xDFFF)
    return 0x10000 + ((c - 0xD800) << 10) + (data[i++] - 0xDC00);
  return kReplacement;
}

// Writes cp (a valid code point) as UTF-8 at out; the end of what it wrote.
char* PutUtf8(char* out, char32_t cp) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// UTF-8 of the code points `next` yields from data[0, len). Script strings
// of megabytes cross the bridge: every conversion here writes through a
// pointer into output sized ahead (one byte a unit, as ASCII needs, grown
// when other characters need more) rather than growing a string one
// character at a time.
template <typename Unit, typename Decode>
std::string EncodeUtf8(const Unit* data, size_t len, Decode next) {
  std::string out(len, '\0');
  char* o = &out[0];
  for (size_t i = 0; i < len;) {
    if (static_cast<uint32_t>(data[i]) < 0x80) {
      *o++ = static_cast<char>(data[i++]);
      continue;
    }
    // Room for this character (4 bytes at most) and one byte for each unit
    // after it.
    const size_t used = static_cast<size_t>(o - out.data());
    const size_t need = used + 4 + (len - i);
    if (need > out.size()) {
      out.resize(std::max(need, 2 * out.size()));
      o = &out[used];
    }
    o = PutUtf8(o, next(data, len, i));
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}

// A wide character is one code point, so no length is needed to decode it.
char32_t DecodeWide(const wchar_t* data, size_t& i) {
  const char32_t c = static_cast<char32_t>(data[i++]);
  return c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? kReplacement : c;
}

}  // namespace

std::u16string Utf8ToUtf16(const char* data, size_t len) {
  // Each byte makes at most one UTF-16 unit (four make a surrogate pair), so
  // `len` units always hold the result.
  std::u16string out(len, u'\0');
  char16_t* o = &out[0];
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  size_t i = 0;
  while (i < len) {
    // ASCII runs are the common case; copy them without decoding.
    if (p[i] < 0x80) {
      *o++ = p[i++];
      continue;
    }
    char32_t cp = DecodeUtf8(p, len, i);
    if (cp < 0x10000) {
      *o++ = static_cast<char16_t>(cp);
    } else {
      cp -= 0x10000;
      *o++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *o++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}

std::string Utf16ToUtf8(const char16_t* data, size_t len) {
  return EncodeUtf8(data, len,
                    [](const char16_t* d, size_t n, size_t& i) { return DecodeUtf16(d, n, i); });
}

std::wstring Utf8ToWide(const char* data, size_t len) {
  // One wide character per code point, at most one per byte.
  std::wstring out(len, L'\0');
  wchar_t* o = &out[0];
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  size_t i = 0;
  while (i < len) *o++ = static_cast<wchar_t>(DecodeUtf8(p, len, i));
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}

std::string WideToUtf8(const wchar_t* data, size_t len) {
  return EncodeUtf8(data, len,
                    [](const wchar_t* d, size_t, size_t& i) { return DecodeWide(d, i); });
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
