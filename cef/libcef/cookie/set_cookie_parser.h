#ifndef CEF_LIBCEF_COOKIE_SET_COOKIE_PARSER_H_
#define CEF_LIBCEF_COOKIE_SET_COOKIE_PARSER_H_

#include <optional>
#include <string>

#include "include/cef_cookie.h"

namespace cef_cookie_internal {

// The cookie one Set-Cookie header value describes, as its attributes give
// it: domain and path are left as the server wrote them (empty when absent
// or unusable) for the manager to settle against the answering URL. A
// Max-Age counts from `now` (seconds since 1970) and wins over Expires;
// Max-Age 0 or less gives an expiry that has passed. Nothing for a value
// that names no cookie.
std::optional<CefCookie> ParseSetCookie(const std::string& header_value, double now);

}  // namespace cef_cookie_internal

#endif  // CEF_LIBCEF_COOKIE_SET_COOKIE_PARSER_H_
