#ifndef COMMON_UTIL_TEXT_CONVERT_H_
#define COMMON_UTIL_TEXT_CONVERT_H_

#include <string>

// Conversions between wide text (std::wstring; wchar_t holds UTF-32 here) and
// narrow text. Narrow text is UTF-8 unless a function says otherwise. Each
// conversion stops at the first zero character of its input, never fails
// visibly (undecodable bytes become U+FFFD, characters the target cannot hold
// "?"), and leaves the process locale alone, so any thread may call.

// To the narrow encoding of Windows code page `code_page` (65001 = UTF-8,
// 936 = GBK, 0 = the user's default, which is UTF-8 here).
std::string WideToMultiByte(const std::wstring& text, unsigned code_page = 65001);
std::wstring MultiByteToWide(const std::string& text, unsigned code_page = 65001);

// From GBK (code page 936, Simplified Chinese) text.
std::wstring AnsiToWide(const std::string& text);

// To the user's default narrow encoding, the one file names use: UTF-8.
std::string WideToAnsi(const std::wstring& text);

#endif  // COMMON_UTIL_TEXT_CONVERT_H_
