/*
 * Exercises the seal that rewrites a URL into the intercept scheme. InterceptUrl binds an original
 * URL to a secret, the request's method, origin, fetch site, page id and a time. OpenSeal gives
 * the URL back only for the same secret and request within kSealLifetime. The path under the
 * scheme is a seal, a slash, then the percent-escaped original. SpentSeals remembers opened seals
 * so each is accepted once, and IsInterceptedMethod limits interception to GET and HEAD.
 */
#include "libcef/engine/common/intercept_seal.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <optional>
#include <string>

namespace cef_engine {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// The refusal test changes only this secret's last character, to show that a near-identical secret
// still fails.
const std::string kSecret = "0123456789abcdef0123456789abcdef";
// Every seal in these tests is made for this GET, cross-site, on page 7; each refusal case changes
// one field of a copy.
const SealedRequest kPoll{"GET", "file://", "cross-site", 7};

// What the engine hands the scheme's handler: the URL after "<scheme>:".
std::string PathOf(const std::string& intercept_url) {
  const std::string prefix = std::string(kInterceptScheme) + ":";
  // A wrong prefix fails the test without stopping it, and the remainder is still returned.
  EXPECT_EQ(intercept_url.compare(0, prefix.size(), prefix), 0) << intercept_url;
  return intercept_url.substr(prefix.size());
}

std::string Upper(std::string text) {
  // Goes through unsigned char so bytes above 0x7F never reach toupper as negative values.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

TEST(InterceptSealTest, SealedUrlGivesBackItsOriginalToTheRequestItWasMadeFor) {
  const Clock::time_point now = Clock::now();
  // The second URL mixes a port, a literal space, raw non-ASCII bytes and a slash inside the
  // query, to check they all survive the round trip.
  for (const std::string url :
       {"https://learn.example/rest/gossip/class/1/user/2/events?a=1&b=%2F#frag",
        "http://127.0.0.1:8080/x y/\xE4\xB8\xAD?q=a/b"}) {
    SCOPED_TRACE(url);
    const std::string path = PathOf(InterceptUrl(kSecret, url, kPoll, now));
    // Nothing of the original may read as a query or fragment of the scheme's
    // URL, and the secret itself is not in it.
    EXPECT_EQ(path.find_first_of("?# "), std::string::npos) << path;
    EXPECT_EQ(path.find(kSecret), std::string::npos) << path;
    // Opening 5 ms later shows a seal stays valid for a while after sealing, not only at the
    // instant it was made.
    const std::optional<OpenedSeal> seal = OpenSeal(path, kSecret, kPoll, now + milliseconds(5));
    ASSERT_TRUE(seal.has_value());
    EXPECT_EQ(seal->url, url);
  }
  // The same request sealed twice carries two seals.
  const std::string url = "https://learn.example/";
  const auto a = OpenSeal(PathOf(InterceptUrl(kSecret, url, kPoll, now)), kSecret, kPoll, now);
  const auto b = OpenSeal(PathOf(InterceptUrl(kSecret, url, kPoll, now)), kSecret, kPoll, now);
  ASSERT_TRUE(a && b);
  // The same URL, request and time still yield two ids, so each seal carries a unique part and a
  // spent id never matches a fresh seal.
  EXPECT_NE(a->id, b->id);
}

TEST(InterceptSealTest, ASealOpensForNoOtherRequestSecretOrTime) {
  const Clock::time_point now = Clock::now();
  const std::string a = "https%3A%2F%2Fa.example%2F";
  const std::string good = PathOf(InterceptUrl(kSecret, "https://a.example/", kPoll, now));
  // The seal is everything before the first slash; the cases graft it onto other tails, or alter
  // it, to test each part on its own.
  const std::string seal = good.substr(0, good.find('/'));
  const std::string other_secret = "0123456789abcdef0123456789abcdee";
  SealedRequest post = kPoll;
  post.method = "POST";
  SealedRequest head = kPoll;
  head.method = "HEAD";
  SealedRequest stranger = kPoll;
  stranger.origin = "http://127.0.0.2:8000";
  SealedRequest no_origin = kPoll;
  no_origin.origin = "";
  SealedRequest same_origin = kPoll;
  same_origin.fetch_site = "same-origin";
  SealedRequest other_page = kPoll;
  other_page.page_id = 8;
  struct Case {
    const char* name;
    std::string path;
    std::string secret;
    SealedRequest request;
    Clock::time_point at;
  };
  // HEAD for GET shows the method must match exactly even though both are intercepted; an empty
  // origin is refused rather than matching any; 1 ms past kSealLifetime is too late, and a time
  // before sealing is refused too.
  const Case refused[] = {
      {"another method", good, kSecret, post, now},
      {"HEAD for GET", good, kSecret, head, now},
      {"another document", good, kSecret, stranger, now},
      {"no document named", good, kSecret, no_origin, now},
      {"another site relation", good, kSecret, same_origin, now},
      {"another page", good, kSecret, other_page, now},
      {"another URL", seal + "/https%3A%2F%2Fb.example%2F", kSecret, kPoll, now},
      {"another secret", PathOf(InterceptUrl(other_secret, "https://a.example/", kPoll, now)),
       kSecret, kPoll, now},
      {"empty secret", good, "", kPoll, now},
      {"too late", good, kSecret, kPoll, now + kSealLifetime + milliseconds(1)},
      {"made after it arrived", good, kSecret, kPoll, now - milliseconds(1)},
      {"no seal", a, kSecret, kPoll, now},
      {"the secret as the seal", kSecret + "/" + a, kSecret, kPoll, now},
      {"the seal's hash cut short", seal.substr(0, seal.size() - 1) + "/" + a, kSecret, kPoll, now},
      {"the seal in capitals", Upper(seal) + "/" + a, kSecret, kPoll, now},
      {"nothing after the seal", seal + "/", kSecret, kPoll, now},
      {"escaped NUL", seal + "/" + a + "%00x", kSecret, kPoll, now},
      {"broken escape", seal + "/" + a + "%zz", kSecret, kPoll, now},
  };
  // The unaltered path must open first, so each refusal below comes from its one change.
  ASSERT_TRUE(OpenSeal(good, kSecret, kPoll, now).has_value());
  for (const Case& c : refused) {
    // Refusal is an empty optional, never a partly filled seal.
    EXPECT_EQ(OpenSeal(c.path, c.secret, c.request, c.at), std::nullopt) << c.name;
  }
}

TEST(InterceptSealTest, ASealIsSpentOnceAndForgottenOnlyWhenItCouldNoLongerOpen) {
  const Clock::time_point now = Clock::now();
  // Built directly, without sealing anything; the two share a URL and differ in their second field
  // and their time.
  const OpenedSeal first{"https://a.example/", "first", now};
  const OpenedSeal second{"https://a.example/", "second", now + milliseconds(10)};
  SpentSeals spent;
  EXPECT_TRUE(spent.Spend(first, now));
  EXPECT_FALSE(spent.Spend(first, now + milliseconds(1)));
  EXPECT_TRUE(spent.Spend(second, now + milliseconds(10)));
  // At exactly kSealLifetime the first seal is still remembered and refused.
  EXPECT_FALSE(spent.Spend(first, now + kSealLifetime));
  EXPECT_EQ(spent.size(), 2u);
  // Past its lifetime the first seal no longer opens, and is let go.
  EXPECT_FALSE(spent.Spend(second, now + kSealLifetime + milliseconds(1)));
  EXPECT_EQ(spent.size(), 1u);
}

TEST(InterceptSealTest, OnlyBodilessMethodsAreIntercepted) {
  EXPECT_TRUE(IsInterceptedMethod("GET"));
  EXPECT_TRUE(IsInterceptedMethod("HEAD"));
  // Matching is exact and case-sensitive: lowercase, a trailing space and the empty string are
  // rejected, and so is a null pointer.
  for (const char* method : {"POST", "PUT", "PATCH", "DELETE", "OPTIONS", "get", "GET ", ""}) {
    EXPECT_FALSE(IsInterceptedMethod(method)) << method;
  }
  EXPECT_FALSE(IsInterceptedMethod(nullptr));
}

}  // namespace
}  // namespace cef_engine
