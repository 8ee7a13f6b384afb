/*
 * Table tests for the cookie rule functions: domain and path matching, URL parsing and
 * canonicalisation. Each row is checked under SCOPED_TRACE, so a failure names its inputs.
 */
#include "libcef/cookie/cookie_rules.h"

#include <gtest/gtest.h>

using namespace cef_cookie_internal;

// A leading dot matches the host itself and its subdomains, but only at a dot boundary. Without a
// dot, only the exact host matches. An empty domain matches nothing.
TEST(CookieRules, DomainMatching) {
  struct {
    const char* cookie_domain;
    const char* host;
    bool match;
  } cases[] = {
      {".school.example", "school.example", true},
      {".school.example", "www.school.example", true},
      {".school.example", "a.b.school.example", true},
      {".school.example", "evilschool.example", false},
      {".school.example", "school.example.evil", false},
      {"school.example", "school.example", true},  // host-only
      {"school.example", "www.school.example", false},
      {"", "school.example", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cookie_domain) + " / " + c.host);
    EXPECT_EQ(DomainMatches(c.cookie_domain, c.host), c.match);
  }
}

// The cookie path must be a prefix of the request path and must end in '/' or be followed by '/'.
// So "/app" vs "/application" fails on the 'l', and "/app/" is longer than "/app" and fails.
TEST(CookieRules, PathMatchingStopsAtSlashBoundaries) {
  struct {
    const char* cookie_path;
    const char* request_path;
    bool match;
  } cases[] = {
      {"/", "/anything", true},        {"/app", "/app", true},       {"/app", "/app/page", true},
      {"/app", "/application", false}, {"/app/", "/app/page", true}, {"/app/", "/app", false},
      {"/app/x", "/app", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cookie_path) + " / " + c.request_path);
    EXPECT_EQ(PathMatches(c.cookie_path, c.request_path), c.match);
  }
}

// The host is lowercased and the query is dropped. An empty path becomes "/". A non-web scheme, an
// empty string or an unparsable string gives no value.
TEST(CookieRules, OnlyWebSchemesCarryCookies) {
  EXPECT_TRUE(ParseCookieUrl("https://School.Example/a/b?q=1").has_value());
  EXPECT_EQ(ParseCookieUrl("https://School.Example/a/b?q=1")->host, "school.example");
  EXPECT_EQ(ParseCookieUrl("http://school.example")->path, "/");
  EXPECT_FALSE(ParseCookieUrl("file:///tmp/x").has_value());
  EXPECT_FALSE(ParseCookieUrl("").has_value());
  EXPECT_FALSE(ParseCookieUrl("not a url").has_value());
}

// With an empty domain the cookie is host-only. A given domain is lowercased and dotted, and must
// cover the host; a bare top-level name is refused. Secure over http is refused. localhost and IP
// addresses stay host-only. An empty path takes the URL's directory: /app/index.html becomes /app.
TEST(CookieRules, CanonicalisationFillsDomainAndPathOrRefuses) {
  struct {
    const char* url;
    const char* domain;
    const char* path;
    bool secure;
    const char* want_domain;  // nullptr: refused
    const char* want_path;
  } cases[] = {
      {"https://www.school.example/app/index.html", "", "", false, "www.school.example", "/app"},
      {"https://www.school.example/", "school.example", "", false, ".school.example", "/"},
      {"https://www.school.example/", ".SCHOOL.example", "/x", false, ".school.example", "/x"},
      {"https://www.school.example/", "other.example", "", false, nullptr, nullptr},
      {"https://www.school.example/", "example", "", false, nullptr, nullptr},  // top level
      {"http://www.school.example/", "", "", true, nullptr, nullptr},  // secure over http
      {"http://localhost:9090/", "localhost", "", false, "localhost", "/"},
      {"http://127.0.0.1/", "127.0.0.1", "", false, "127.0.0.1", "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.url) + " domain=" + c.domain);
    CefCookie cookie;
    cookie.name = "n";
    cookie.value = "v";
    cookie.domain = c.domain;
    cookie.path = c.path;
    cookie.secure = c.secure;
    // Every row's URL must parse, since it is dereferenced here. The last argument becomes the
    // creation time.
    auto out = CanonicalizeCookie(*ParseCookieUrl(c.url), cookie, 1000.0);
    if (!c.want_domain) {
      EXPECT_FALSE(out.has_value());
      continue;
    }
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->domain.ToString(), c.want_domain);
    EXPECT_EQ(out->path.ToString(), c.want_path);
    EXPECT_EQ(out->creation.GetDoubleT(), 1000.0);
  }
}

// A ';' or '=' in the name, a ';' or line break in the value, or an empty name is refused.
TEST(CookieRules, RefusesNamesAndValuesThatWouldBreakTheHeader) {
  auto url = *ParseCookieUrl("https://school.example/");
  const char* bad[][2] = {{"a;b", "v"}, {"a=b", "v"}, {"n", "v;x"}, {"n", "line\nbreak"}, {"", ""}};
  for (const auto& nv : bad) {
    CefCookie cookie;
    cookie.name = nv[0];
    cookie.value = nv[1];
    EXPECT_FALSE(CanonicalizeCookie(url, cookie, 0).has_value()) << nv[0] << " " << nv[1];
  }
}
