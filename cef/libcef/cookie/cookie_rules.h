#ifndef CEF_LIBCEF_COOKIE_COOKIE_RULES_H_
#define CEF_LIBCEF_COOKIE_COOKIE_RULES_H_

#include <optional>
#include <string>

#include "include/cef_cookie.h"

namespace cef_cookie_internal {

// The parts of a URL that decide which cookies it carries.
struct CookieUrl {
  std::string scheme;  // lower case
  std::string host;  // lower case
  std::string path;  // "/" at least
  bool secure = false;
};

// Nothing for a URL that does not parse or whose scheme carries no cookies.
std::optional<CookieUrl> ParseCookieUrl(const std::string& url);

// RFC 6265 domain match of a stored cookie domain (".d" or "host").
bool DomainMatches(const std::string& cookie_domain, const std::string& host);
// RFC 6265 path match.
bool PathMatches(const std::string& cookie_path, const std::string& request_path);
// Whether a request to `url` carries `cookie` (expiry not considered).
bool CookieMatchesUrl(const CefCookie& cookie, const CookieUrl& url, bool include_http_only);

// The cookie as the store keeps it: domain and path filled in from `url`,
// creation set to `now` when empty. Nothing when `url` may not set it.
std::optional<CefCookie> CanonicalizeCookie(const CookieUrl& url, const CefCookie& cookie,
                                            double now);

bool IsExpired(const CefCookie& cookie, double now);
// The same stored cookie: name, domain and path all equal.
bool SameKey(const CefCookie& a, const CefCookie& b);

}  // namespace cef_cookie_internal

#endif  // CEF_LIBCEF_COOKIE_COOKIE_RULES_H_
