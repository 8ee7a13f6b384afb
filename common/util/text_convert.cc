/*
 * Implements the text conversions. Each function cuts its input at the first zero character and
 * returns empty text for empty input. UTF-8 and the default code page go through the CEF UTF-8
 * routines; any other code page goes through the platform encoder.
 */
#include "common/util/text_convert.h"

#include <cstring>

#include "include/internal/cef_string.h"
#include "platform/code_page.h"

namespace {

// c_str() is always zero-terminated, so strlen stops at the first embedded zero or at the end;
// "ab\0cd" becomes "ab".
std::string UpToZero(const std::string& s) { return s.substr(0, std::strlen(s.c_str())); }
std::wstring UpToZero(const std::wstring& s) { return s.substr(0, std::wcslen(s.c_str())); }

}  // namespace

std::string WideToMultiByte(const std::wstring& text, unsigned code_page) {
  const std::wstring in = UpToZero(text);
  if (in.empty()) return std::string();
  // The default code page is handled as UTF-8 here, which is why WideToAnsi produces UTF-8.
  if (code_page == platform::kCodePageUtf8 || code_page == platform::kCodePageDefault) {
    return cef_string_util::WideToUtf8(in.data(), in.size());
  }
  return platform::EncodeCodePage(in, code_page);
}

std::wstring MultiByteToWide(const std::string& text, unsigned code_page) {
  const std::string in = UpToZero(text);
  if (in.empty()) return std::wstring();
  if (code_page == platform::kCodePageUtf8 || code_page == platform::kCodePageDefault) {
    return cef_string_util::Utf8ToWide(in.data(), in.size());
  }
  return platform::DecodeCodePage(in, code_page);
}

std::wstring AnsiToWide(const std::string& text) {
  return MultiByteToWide(text, platform::kCodePageGbk);
}

std::string WideToAnsi(const std::wstring& text) {
  return WideToMultiByte(text, platform::kCodePageDefault);
}
