#ifndef CEF_LIBCEF_URLREQUEST_HEADER_UTIL_H_
#define CEF_LIBCEF_URLREQUEST_HEADER_UTIL_H_

#include <string>

#include "include/internal/cef_string.h"

namespace cef_net_internal {

// HTTP header names compare without regard to ASCII case.
bool HeaderNameEquals(const CefString& a, const CefString& b);
bool HeaderNameEquals(const std::string& a, const std::string& b);

// Lower-cases ASCII letters; other bytes stay.
std::string AsciiLower(std::string text);

// Cuts blanks (space, tab, CR, LF) from both ends.
std::string TrimBlanks(const std::string& text);

}  // namespace cef_net_internal

#endif  // CEF_LIBCEF_URLREQUEST_HEADER_UTIL_H_
