#ifndef PLATFORM_CODE_PAGE_H_
#define PLATFORM_CODE_PAGE_H_

#include <string>
#include <string_view>

namespace platform {

// Conversions between wide text (wchar_t, UTF-32 here) and the narrow
// encodings named by Windows code-page numbers: 936 is GBK (Simplified
// Chinese), 54936 GB18030 (its superset, which decodes every GBK name),
// 65001 UTF-8, 0 (the user's default code page) UTF-8, and any other number
// n the encoding "CP<n>". Each call uses a converter of its own, so the
// process locale is never touched and any thread may call.
// Bytes that cannot be decoded become U+FFFD; characters the target cannot
// hold become "?". An unknown code page converts as UTF-8.
std::wstring DecodeCodePage(std::string_view bytes, unsigned code_page);
std::string EncodeCodePage(std::wstring_view text, unsigned code_page);

// The same decoding, but false when any byte cannot be decoded (`*text` is
// then unspecified): for callers that must not turn two different texts
// into one. UTF-8 is decoded strictly: overlong forms, surrogates, values
// past U+10FFFF, sequences cut short and zero bytes cannot be decoded.
bool DecodeCodePageExact(std::string_view bytes, unsigned code_page, std::wstring* text);

// Bytes of no known encoding, carried in wide text: ASCII as itself, any
// other byte b as the lone surrogate U+DC00 + b, which no decoded text
// holds. Utf8KeepingBytes gives them back.
std::wstring WidenBytes(std::string_view bytes);
// UTF-8 of `text`, with the lone surrogates U+DC80..U+DCFF that WidenBytes
// makes turned back into their bytes; any other code point that UTF-8
// cannot hold becomes "?".
std::string Utf8KeepingBytes(std::wstring_view text);

constexpr unsigned kCodePageDefault = 0;
constexpr unsigned kCodePageGbk = 936;
constexpr unsigned kCodePageGb18030 = 54936;
constexpr unsigned kCodePageUtf8 = 65001;

}  // namespace platform

#endif  // PLATFORM_CODE_PAGE_H_
