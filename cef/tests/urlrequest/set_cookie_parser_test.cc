/*
 * Checks ParseSetCookie against a table of Set-Cookie header values, each parsed at the fixed time
 * kNow so that Max-Age results are exact. It also checks values that yield no cookie at all. Name,
 * value, domain and path come out as written apart from trimming, and the expiry comes out as a
 * time that reads back as a double.
 */
#include "libcef/cookie/set_cookie_parser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using cef_cookie_internal::ParseSetCookie;

namespace {

// Fixed parse time; a Max-Age result is this plus the age, so Max-Age=60 expects kNow + 60.
constexpr double kNow = 1700000000.0;
// Only decides whether has_expires is expected; it is never compared with a parsed time.
constexpr double kNoExpiry = -1;

struct Case {
  const char* header;
  const char* name;
  const char* value;
  const char* domain;
  const char* path;
  bool secure;
  bool httponly;
  double expires;  // kNoExpiry: a session cookie
};

// The cases show that spaces around a name or value are trimmed while inner ones stay ("b c"). The
// domain keeps its case, and attribute names match without case. Unknown attributes such as
// SameSite are ignored. Text without '=' becomes the value under an empty name, and only the first
// '=' splits, so "a=b=c" has value "b=c".
TEST(SetCookieParserTest, AttributesAsTheServerWroteThem) {
  const Case cases[] = {
      {"a=b", "a", "b", "", "", false, false, kNoExpiry},
      {" a = b c ; Path=/x ; Domain=.Example.com; Secure; HttpOnly", "a", "b c", ".Example.com",
       "/x", true, true, kNoExpiry},
      {"a=b; secure; HTTPONLY; SameSite=Lax; Unknown=1", "a", "b", "", "", true, true, kNoExpiry},
      {"a=", "a", "", "", "", false, false, kNoExpiry},
      {"solo", "", "solo", "", "", false, false, kNoExpiry},
      {"=v", "", "v", "", "", false, false, kNoExpiry},
      {"a=b=c", "a", "b=c", "", "", false, false, kNoExpiry},
      // A path that is no absolute path leaves the URL's default; the last one counts.
      {"a=b; Path=relative", "a", "b", "", "", false, false, kNoExpiry},
      {"a=b; Path=/one; Path=/two", "a", "b", "", "/two", false, false, kNoExpiry},
      {"a=b; Domain=", "a", "b", "", "", false, false, kNoExpiry},
      {"a=b; Max-Age=60", "a", "b", "", "", false, false, kNow + 60},
      {"a=b; Expires=Wed, 09 Jun 2021 10:18:14 GMT", "a", "b", "", "", false, false, 1623233894},
      {"a=b; expires=Wed, 09-Jun-2021 10:18:14 GMT", "a", "b", "", "", false, false, 1623233894},
      {"a=b; Expires=Sun Nov  6 08:49:37 1994", "a", "b", "", "", false, false, 784111777},
      {"a=b; Expires=not a date", "a", "b", "", "", false, false, kNoExpiry},
      // Max-Age wins over Expires whichever comes first.
      {"a=b; Max-Age=60; Expires=Wed, 09 Jun 2021 10:18:14 GMT", "a", "b", "", "", false, false,
       kNow + 60},
      {"a=b; Expires=Wed, 09 Jun 2021 10:18:14 GMT; Max-Age=60", "a", "b", "", "", false, false,
       kNow + 60},
      // Zero or less: already expired, so storing it removes the cookie.
      {"a=; Max-Age=0", "a", "", "", "", false, false, 0},
      {"a=b; Max-Age=-5", "a", "b", "", "", false, false, 0},
      {"a=b; Max-Age=1x", "a", "b", "", "", false, false, kNoExpiry},
      {"a=b; Max-Age=", "a", "b", "", "", false, false, kNoExpiry},
      // Kept within what a cookie's time can hold (the end of 2999).
      {"a=b; Max-Age=99999999999999999999", "a", "b", "", "", false, false, 32503679999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    // Every case is parsed on its own at kNow, so cases cannot affect each other.
    std::optional<CefCookie> cookie = ParseSetCookie(c.header, kNow);
    ASSERT_TRUE(cookie);
    EXPECT_EQ(cookie->name.ToString(), c.name);
    EXPECT_EQ(cookie->value.ToString(), c.value);
    EXPECT_EQ(cookie->domain.ToString(), c.domain);
    EXPECT_EQ(cookie->path.ToString(), c.path);
    EXPECT_EQ(cookie->secure, c.secure);
    EXPECT_EQ(cookie->httponly, c.httponly);
    // The time is compared only when one is expected, since a session cookie leaves it unset.
    EXPECT_EQ(cookie->has_expires, c.expires != kNoExpiry);
    if (c.expires != kNoExpiry) {
      EXPECT_DOUBLE_EQ(cookie->expires.GetDoubleT(), c.expires);
      // Even the Max-Age=0 case, whose expected time is 0, must give a non-empty time, so that it
      // reads as already expired rather than as a session cookie.
      EXPECT_FALSE(cookie->expires.IsEmpty());
    }
  }
}

// An empty value, a lone '=' with or without spaces, or a first segment that is empty before ';'
// names no cookie. The parser then returns nullopt, even when a valid pair such as "a=b" follows.
TEST(SetCookieParserTest, ValuesThatNameNoCookie) {
  for (const char* header : {"", "=", " = ", "; Path=/", " ;a=b"}) {
    SCOPED_TRACE(header);
    EXPECT_FALSE(ParseSetCookie(header, kNow));
  }
}

}  // namespace
