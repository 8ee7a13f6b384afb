#ifndef PLATFORM_CODE_PAGE_H_
#define PLATFORM_CODE_PAGE_H_

#include <string>
#include <string_view>

namespace platform {

// Conversions between wide text (wchar_t, UTF-32 here) and the narrow
// encodings named by Windows code-page numbers: 936 is GBK (Simplified
// Chinese), 65001 UTF-8, 0 (the user's default code page) UTF-8, and any
// other number n the encoding "CP<n>". Each call uses a converter of its own,
// so the process locale is never touched and any thread may call.
// Bytes that cannot be decoded become U+FFFD; characters the target cannot
// hold become "?". An unknown code page converts as UTF-8.
std::wstring DecodeCodePage(std::string_view bytes, unsigned code_page);
std::string EncodeCodePage(std::wstring_view text, unsigned code_page);

constexpr unsigned kCodePageDefault = 0;
constexpr unsigned kCodePageGbk = 936;
constexpr unsigned kCodePageUtf8 = 65001;

}  // namespace platform

#endif  // PLATFORM_CODE_PAGE_H_
