/*
 * Applies RFC 6265 rules for the cookie manager: reduces a URL to scheme, lower-case host, path
 * and secure flag, matches stored cookies against it, and canonicalises cookies before storage.
 * Stored domains are either an exact host or a dotted parent domain, the two forms DomainMatches
 * accepts.
 */
#include "libcef/cookie/cookie_rules.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace cef_cookie_internal {
namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Control characters, DEL and ';' are always refused; `extra` adds more, such as '=' for names.
bool HasForbiddenChar(const std::string& text, const char* extra) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F || c == ';' || std::strchr(extra, c)) return true;
  }
  return false;
}

// RFC 6265 default path: the request path up to its last "/", or "/".
std::string DefaultPath(const std::string& request_path) {
  size_t last = request_path.rfind('/');
  // Example: "/a/b/c" gives "/a/b"; "/a", whose last slash is at 0, and any relative path give
  // "/".
  if (request_path.empty() || request_path[0] != '/' || last == 0) return "/";
  return request_path.substr(0, last);
}

}  // namespace

std::optional<CookieUrl> ParseCookieUrl(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return std::nullopt;
  CookieUrl out;
  out.scheme = Lower(g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "");
  out.host = Lower(g_uri_get_host(uri) ? g_uri_get_host(uri) : "");
  out.path = g_uri_get_path(uri);
  g_uri_unref(uri);
  if (out.path.empty()) out.path = "/";
  // Only http, https, ws and wss carry cookies; the last two mark the URL secure.
  out.secure = out.scheme == "https" || out.scheme == "wss";
  bool carries_cookies = out.secure || out.scheme == "http" || out.scheme == "ws";
  if (!carries_cookies || out.host.empty()) return std::nullopt;
  return out;
}

bool DomainMatches(const std::string& cookie_domain, const std::string& host) {
  if (cookie_domain.empty()) return false;
  if (cookie_domain[0] != '.') return cookie_domain == host;  // host-only
  // ".d" matches "d" and every "x.d".
  if (host == cookie_domain.substr(1)) return true;
  // Suffix test: ".example.com" matches "a.example.com" but not "badexample.com", whose tail lacks
  // the dot.
  return host.size() > cookie_domain.size() &&
         host.compare(host.size() - cookie_domain.size(), std::string::npos, cookie_domain) == 0;
}

bool PathMatches(const std::string& cookie_path, const std::string& request_path) {
  if (request_path.compare(0, cookie_path.size(), cookie_path) != 0) return false;
  // Cookie path "/a" matches "/a" and "/a/b" but not "/ab"; "/a/" matches "/a/b" through its own
  // trailing slash.
  return request_path.size() == cookie_path.size() || cookie_path.back() == '/' ||
         request_path[cookie_path.size()] == '/';
}

bool CookieMatchesUrl(const CefCookie& cookie, const CookieUrl& url, bool include_http_only) {
  if (cookie.secure && !url.secure) return false;
  if (cookie.httponly && !include_http_only) return false;
  return DomainMatches(cookie.domain.ToString(), url.host) &&
         PathMatches(cookie.path.ToString(), url.path);
}

std::optional<CefCookie> CanonicalizeCookie(const CookieUrl& url, const CefCookie& cookie,
                                            double now) {
  const std::string name = cookie.name.ToString();
  const std::string value = cookie.value.ToString();
  // A cookie needs a name or a value, and a secure one may only come from a secure URL.
  if (name.empty() && value.empty()) return std::nullopt;
  if (HasForbiddenChar(name, "=") || HasForbiddenChar(value, "")) return std::nullopt;
  if (cookie.secure && !url.secure) return std::nullopt;

  CefCookie out = cookie;
  std::string domain = Lower(cookie.domain.ToString());
  if (!domain.empty() && domain[0] == '.') domain.erase(0, 1);
  if (domain.empty() || domain == url.host) {
    // No domain, or one naming exactly this host, which may be an address or
    // a name without dots: a domain cookie would be no wider here.
    out.domain = domain.empty() || g_hostname_is_ip_address(url.host.c_str()) ||
                         domain.find('.') == std::string::npos
                     ? url.host
                     : "." + domain;
  } else {
    // A parent domain of the host; never a bare top-level name.
    if (domain.find('.') == std::string::npos || g_hostname_is_ip_address(url.host.c_str()) ||
        !DomainMatches("." + domain, url.host))
      return std::nullopt;
    out.domain = "." + domain;
  }

  std::string path = cookie.path.ToString();
  // A missing or relative path takes the request's default, e.g. "/docs/page" gives "/docs".
  if (path.empty() || path[0] != '/') path = DefaultPath(url.path);
  if (HasForbiddenChar(path, "")) return std::nullopt;
  out.path = path;

  // A supplied creation time is kept; last_access is always reset to it.
  if (out.creation.IsEmpty()) out.creation.SetDoubleT(now);
  out.last_access = out.creation;
  return out;
}

bool IsExpired(const CefCookie& cookie, double now) {
  // A cookie without expiry never expires here; one expiring exactly at now already counts as
  // expired.
  return cookie.has_expires && cookie.expires.GetDoubleT() <= now;
}

bool SameKey(const CefCookie& a, const CefCookie& b) {
  // Value and flags are ignored, so storing new values replaces the cookie with this key.
  return a.name == b.name && a.domain == b.domain && a.path == b.path;
}

}  // namespace cef_cookie_internal
