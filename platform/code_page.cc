#include "platform/code_page.h"

#include <iconv.h>

#include <cerrno>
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
// one input unit cannot be converted, and that unit is skipped.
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
    on_bad(out);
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

}  // namespace

std::wstring DecodeCodePage(std::string_view bytes, unsigned code_page) {
  std::wstring out;
  if (bytes.empty()) return out;
  iconv_t cd = OpenConverter("WCHAR_T", CharsetOf(code_page), false);
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  Run(cd, bytes.data(), bytes.size(), 1, &out, [](std::wstring* o) { o->push_back(L'\uFFFD'); });
  ::iconv_close(cd);
  return out;
}

std::string EncodeCodePage(std::wstring_view text, unsigned code_page) {
  std::string out;
  if (text.empty()) return out;
  iconv_t cd = OpenConverter(CharsetOf(code_page), "WCHAR_T", true);
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  Run(cd, reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t),
      sizeof(wchar_t), &out, [](std::string* o) { o->push_back('?'); });
  ::iconv_close(cd);
  return out;
}

}  // namespace platform
