#include "platform/code_page.h"

#include <glib.h>
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace platform {
namespace {

std::string CharsetOf(unsigned code_page) {
  switch (code_page) {
    case kCodePageDefault:
    case kCodePageUtf8:
      return "UTF-8";
    case kCodePageGbk:
      return "GBK";
    case kCodePageGb18030:
      return "GB18030";
    default:
      return "CP" + std::to_string(code_page);
  }
}

// Opens a converter from `from` to `to`; when iconv does not know the
// narrow encoding, UTF-8 takes its place.
iconv_t OpenConverter(const std::string& to, const std::string& from, bool narrow_is_to) {
  iconv_t cd = ::iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    cd = narrow_is_to ? ::iconv_open("UTF-8", from.c_str()) : ::iconv_open(to.c_str(), "UTF-8");
  }
  return cd;
}

// Runs `cd` over the input; `on_bad` is called with the output so far when
// one input unit cannot be converted, and that unit is skipped, unless
// `on_bad` answers false, which ends the run.
template <typename Out, typename OnBad>
void Run(iconv_t cd, const char* in, size_t in_left, size_t in_unit, Out* out, OnBad on_bad) {
  std::vector<char> buf(4096);
  char* src = const_cast<char*>(in);
  while (in_left > 0) {
    char* dst = buf.data();
    size_t dst_left = buf.size();
    size_t r = ::iconv(cd, &src, &in_left, &dst, &dst_left);
    int err = errno;
    out->append(reinterpret_cast<const typename Out::value_type*>(buf.data()),
                (buf.size() - dst_left) / sizeof(typename Out::value_type));
    if (r != static_cast<size_t>(-1)) break;
    if (err == E2BIG) continue;
    // EILSEQ or a truncated sequence at the end (EINVAL): skip one unit.
    if (!on_bad(out)) break;
    size_t skip = in_left < in_unit ? in_left : in_unit;
    src += skip;
    in_left -= skip;
  }
  // Flush any shift state.
  char* dst = buf.data();
  size_t dst_left = buf.size();
  ::iconv(cd, nullptr, nullptr, &dst, &dst_left);
  out->append(reinterpret_cast<const typename Out::value_type*>(buf.data()),
              (buf.size() - dst_left) / sizeof(typename Out::value_type));
}

bool IsUtf8(unsigned code_page) {
  return code_page == kCodePageDefault || code_page == kCodePageUtf8;
}

// GLib's check is strict: overlong forms, surrogates, values past U+10FFFF,
// sequences cut short and zero bytes are not valid.
bool DecodeUtf8Exact(std::string_view bytes, std::wstring* text) {
  text->clear();
  if (!g_utf8_validate_len(bytes.data(), bytes.size(), nullptr)) return false;
  const char* const end = bytes.data() + bytes.size();
  for (const char* p = bytes.data(); p < end; p = g_utf8_next_char(p))
    text->push_back(static_cast<wchar_t>(g_utf8_get_char(p)));
  return true;
}

}  // namespace

std::wstring DecodeCodePage(std::string_view bytes, unsigned code_page) {
  std::wstring out;
  if (bytes.empty()) return out;
  iconv_t cd = OpenConverter("WCHAR_T", CharsetOf(code_page), false);
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  Run(cd, bytes.data(), bytes.size(), 1, &out, [](std::wstring* o) {
    o->push_back(L'\uFFFD');
    return true;
  });
  ::iconv_close(cd);
  return out;
}

std::string EncodeCodePage(std::wstring_view text, unsigned code_page) {
  std::string out;
  if (text.empty()) return out;
  iconv_t cd = OpenConverter(CharsetOf(code_page), "WCHAR_T", true);
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  Run(cd, reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t),
      sizeof(wchar_t), &out, [](std::string* o) {
        o->push_back('?');
        return true;
      });
  ::iconv_close(cd);
  return out;
}

bool DecodeCodePageExact(std::string_view bytes, unsigned code_page, std::wstring* text) {
  if (IsUtf8(code_page)) return DecodeUtf8Exact(bytes, text);
  text->clear();
  if (bytes.empty()) return true;
  iconv_t cd = OpenConverter("WCHAR_T", CharsetOf(code_page), false);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  bool exact = true;
  Run(cd, bytes.data(), bytes.size(), 1, text, [&exact](std::wstring*) { return exact = false; });
  ::iconv_close(cd);
  return exact;
}

std::wstring WidenBytes(std::string_view bytes) {
  std::wstring text(bytes.size(), L'\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    text[i] = static_cast<wchar_t>(byte < 0x80 ? byte : 0xDC00 + byte);
  }
  return text;
}

std::string Utf8KeepingBytes(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (const wchar_t c : text) {
    const auto v = static_cast<uint32_t>(c);
    if (v < 0x80) {
      out.push_back(static_cast<char>(v));
    } else if (v >= 0xDC80 && v <= 0xDCFF) {
      out.push_back(static_cast<char>(v - 0xDC00));  // a byte WidenBytes kept
    } else if (!g_unichar_validate(v)) {
      out.push_back('?');
    } else {
      char utf8[6];
      out.append(utf8, static_cast<size_t>(g_unichar_to_utf8(v, utf8)));
    }
  }
  return out;
}

}  // namespace platform
