/*
 * Tests the cookie manager over an in-memory store whose clock reads the fixture's now_, so a test
 * moves time just by assigning it. Set builds a cookie and passes it to SetCookie, and Visible
 * runs VisitUrlCookies with a Collector and keeps only the names. Both read their outputs as soon
 * as the call returns, so every test expects callbacks and visits to have finished by then. The
 * tests cover matching, expiry, replacement, deletion, visitor control and failures, and the last
 * test covers the global manager and a replaced store.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "include/cef_cookie.h"
#include "libcef/cookie/cookie_store.h"
#include "libcef/cookie/memory_cookie_store.h"

using namespace cef_cookie_internal;

namespace {

// Fixed start time in seconds; expiries in the tests are offsets from it.
constexpr double kNow = 1700000000.0;

// Collects a visit and records when the manager let go of it.
class Collector : public CefCookieVisitor {
 public:
  // delete_name is the cookie name whose deletion each visit asks for. stop_after ends the visit
  // after that many cookies, and -1 never stops it because count + 1 is always at least 1.
  Collector(std::vector<std::string>* names, bool* released, const std::string& delete_name = "",
            int stop_after = -1)
      : names_(names), released_(released), delete_name_(delete_name), stop_after_(stop_after) {}
  // Setting *released_ here tells the test that the manager dropped its last reference, even when
  // nothing was visited.
  ~Collector() override { *released_ = true; }

  bool Visit(const CefCookie& cookie, int count, int total, bool& deleteCookie) override {
    EXPECT_LT(count, total);
    names_->push_back(cookie.name.ToString() + "=" + cookie.value.ToString());
    deleteCookie = cookie.name.ToString() == delete_name_;
    // With stop_after 2: count 0 gives 1 != 2 and goes on; count 1 gives 2 == 2, returns false and
    // ends the visit after two cookies.
    return count + 1 != stop_after_;
  }

 private:
  std::vector<std::string>* names_;
  bool* released_;
  std::string delete_name_;
  int stop_after_;
  IMPLEMENT_REFCOUNTING(Collector);
};

class SetResult : public CefSetCookieCallback {
 public:
  explicit SetResult(int* result) : result_(result) {}
  // 1 for success and 0 for failure; the caller starts from -1, so -1 remaining means the callback
  // never ran.
  void OnComplete(bool success) override { *result_ = success ? 1 : 0; }

 private:
  int* result_;
  IMPLEMENT_REFCOUNTING(SetResult);
};

class DeleteResult : public CefDeleteCookiesCallback {
 public:
  explicit DeleteResult(int* deleted) : deleted_(deleted) {}
  void OnComplete(int num_deleted) override { *deleted_ = num_deleted; }

 private:
  int* deleted_;
  IMPLEMENT_REFCOUNTING(DeleteResult);
};

class CookieManagerTest : public ::testing::Test {
 protected:
  CookieManagerTest() {
    // The same clock goes to the store and the manager, and both read now_ at call time, not at
    // construction.
    CookieClock clock = [this] { return now_; };
    manager_ = CreateCookieManager(std::make_shared<MemoryCookieStore>(clock), clock);
  }

  // Sets a cookie through `url`; answers the callback's result (-1: none).
  int Set(const std::string& url, const std::string& name, const std::string& domain = "",
          const std::string& path = "", bool secure = false, bool httponly = false,
          double expires = 0) {
    CefCookie cookie;
    cookie.name = name;
    cookie.value = "v";
    cookie.domain = domain;
    cookie.path = path;
    cookie.secure = secure;
    cookie.httponly = httponly;
    // An expiry of zero or less leaves has_expires unset, which makes a session cookie.
    if (expires > 0) {
      cookie.has_expires = true;
      cookie.expires.SetDoubleT(expires);
    }
    int result = -1;
    // result is read right after this call, so a callback that ran later would leave -1.
    EXPECT_TRUE(manager_->SetCookie(url, cookie, new SetResult(&result)));
    return result;
  }

  std::vector<std::string> Visible(const std::string& url, bool include_http_only = false) {
    std::vector<std::string> names;
    bool released = false;
    manager_->VisitUrlCookies(url, include_http_only, new Collector(&names, &released));
    EXPECT_TRUE(released);
    // Entries hold "name=value", and this drops everything from the '='.
    for (auto& n : names) n = n.substr(0, n.find('='));
    return names;
  }

  double now_ = kNow;
  CefRefPtr<CefCookieManager> manager_;
};

}  // namespace

// Expected order: longer paths first ("deep" at /app/sub), then by creation. "/application" misses
// /app at the slash boundary, http misses "secure", and a host-only cookie for www is missed by
// the bare domain and m.
TEST_F(CookieManagerTest, UrlVisitsFollowDomainPathSecureAndHttpOnlyRules) {
  // No path is given, so the path comes from the URL's directory, /app.
  EXPECT_EQ(Set("https://www.school.example/app/index.html", "hostonly"), 1);  // path /app
  EXPECT_EQ(Set("https://www.school.example/", "domain", "school.example", "/"), 1);
  EXPECT_EQ(Set("https://www.school.example/", "deep", "school.example", "/app/sub"), 1);
  EXPECT_EQ(Set("https://www.school.example/", "secure", "school.example", "/", true), 1);
  EXPECT_EQ(Set("https://www.school.example/", "hidden", "school.example", "/", false, true), 1);
  // The domain does not cover the request host, so the callback reports 0.
  EXPECT_EQ(Set("https://www.school.example/", "foreign", "other.example"), 0);

  struct {
    const char* url;
    std::vector<std::string> names;
  } cases[] = {
      {"https://www.school.example/app/sub/page", {"deep", "hostonly", "domain", "secure"}},
      {"https://www.school.example/app", {"hostonly", "domain", "secure"}},
      {"https://www.school.example/application", {"domain", "secure"}},
      {"http://www.school.example/app/x", {"hostonly", "domain"}},
      {"https://school.example/app/x", {"domain", "secure"}},
      {"https://m.school.example/", {"domain", "secure"}},
      {"https://other.example/", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(Visible(c.url), c.names);
  }
  EXPECT_EQ(Visible("https://school.example/", true),
            (std::vector<std::string>{"domain", "secure", "hidden"}));
}

// A cookie is visible only while now is before its expiry.
TEST_F(CookieManagerTest, ExpiryDecidesVisibilityAndAPastExpiryRemoves) {
  const std::string url = "https://school.example/";
  Set(url, "session");
  Set(url, "year", "", "", false, false, kNow + 31536000);
  // An expiry of 3600 is long before kNow, so the cookie is never stored.
  Set(url, "epoch_hour", "", "", false, false, 3600);  // long gone: not stored
  EXPECT_EQ(Visible(url), (std::vector<std::string>{"session", "year"}));

  now_ = kNow + 31536000;  // the moment it expires
  EXPECT_EQ(Visible(url), std::vector<std::string>{"session"});

  // Setting the same cookie with a past expiry removes the stored session cookie.
  Set(url, "session", "", "", false, false, 1);  // setting it expired deletes it
  EXPECT_TRUE(Visible(url).empty());
}

// "school.example" becomes ".school.example", so the third cookie has the same name, domain and
// path "/" as the first and replaces it. The /other one stays.
TEST_F(CookieManagerTest, SameNameDomainAndPathReplaces) {
  const std::string url = "https://school.example/";
  Set(url, "userId", "school.example");
  Set(url, "userId", "school.example", "/other");
  CefCookie cookie;
  cookie.name = "userId";
  cookie.value = "second";
  cookie.domain = ".school.example";
  // A null callback is accepted.
  manager_->SetCookie(url, cookie, nullptr);
  std::vector<std::string> names;
  bool released = false;
  manager_->VisitAllCookies(new Collector(&names, &released));
  EXPECT_EQ(names, (std::vector<std::string>{"userId=v", "userId=second"}));
}

TEST_F(CookieManagerTest, DeleteByUrlAndNameOrHostOrEverything) {
  const std::string url = "https://www.school.example/";
  for (const char* name : {"Authorization", "userId", "parentId", "userToken", "keep"})
    Set(url, name, "school.example");
  Set(url, "Authorization", "", "/deep");  // host-only, path not on the request
  Set("https://other.example/", "elsewhere");

  int deleted = -1;
  for (const char* name : {"Authorization", "userId", "parentId", "userToken"})
    EXPECT_TRUE(manager_->DeleteCookies(url, name, nullptr));
  EXPECT_TRUE(manager_->DeleteCookies(url, "missing", new DeleteResult(&deleted)));
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(Visible(url), std::vector<std::string>{"keep"});
  // The named deletes matched only cookies whose path fits the URL, so the host-only one at /deep
  // survives.
  EXPECT_EQ(Visible(url + "deep/x"), (std::vector<std::string>{"Authorization", "keep"}));

  // URL only: the host's host-only cookies, whatever their path.
  EXPECT_TRUE(manager_->DeleteCookies(url, "", new DeleteResult(&deleted)));
  // The one deleted is the host-only Authorization at /deep. "keep" is a domain cookie and stays.
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(Visible(url + "deep/x"), std::vector<std::string>{"keep"});

  EXPECT_FALSE(manager_->DeleteCookies("not a url", "", nullptr));
  // An empty URL and an empty name delete every cookie: "keep" and "elsewhere", 2.
  EXPECT_TRUE(manager_->DeleteCookies("", "", new DeleteResult(&deleted)));
  EXPECT_EQ(deleted, 2);
}

TEST_F(CookieManagerTest, VisitorCanDeleteStopAndCallBackIntoTheManager) {
  const std::string url = "https://school.example/";
  Set(url, "a");
  // Distinct creation times fix the visit order as a, b, c.
  now_ += 1;
  Set(url, "b");
  now_ += 1;
  Set(url, "c");

  std::vector<std::string> names;
  bool released = false;
  EXPECT_TRUE(manager_->VisitUrlCookies(url, false, new Collector(&names, &released, "a", 2)));
  EXPECT_EQ(names, (std::vector<std::string>{"a=v", "b=v"}));  // stopped after two
  EXPECT_TRUE(released);
  // "a" was deleted during the visit. "c" was never visited and is kept.
  EXPECT_EQ(Visible(url), (std::vector<std::string>{"b", "c"}));

  // A visitor that reads the store again must not deadlock.
  class Reentrant : public CefCookieVisitor {
   public:
    explicit Reentrant(CefRefPtr<CefCookieManager> m) : m_(m) {}
    bool Visit(const CefCookie& cookie, int, int, bool&) override {
      CefCookie copy = cookie;
      copy.value = "again";
      copy.creation = CefTime();
      // The copy keeps the name, domain and path, so it overwrites the cookie being visited while
      // the visit is still running.
      return m_->SetCookie("https://school.example/", copy, nullptr);
    }
    CefRefPtr<CefCookieManager> m_;
    IMPLEMENT_REFCOUNTING(Reentrant);
  };
  EXPECT_TRUE(manager_->VisitAllCookies(new Reentrant(manager_)));
}

TEST_F(CookieManagerTest, UnusableUrlsAndStorageAreReportedAsFailures) {
  bool released = false;
  std::vector<std::string> names;
  // An empty URL fails, but the visitor is still released with no visits.
  EXPECT_FALSE(manager_->VisitUrlCookies("", false, new Collector(&names, &released)));
  EXPECT_TRUE(released);  // the visitor still ends, with nothing visited
  EXPECT_TRUE(names.empty());
  CefCookie cookie;
  cookie.name = "n";
  // A file URL carries no cookies, so the set fails.
  EXPECT_FALSE(manager_->SetCookie("file:///tmp/page.html", cookie, nullptr));
  // This manager refuses a storage path, while a flush with no callback is accepted.
  EXPECT_FALSE(manager_->SetStoragePath("/tmp/cookies", true, nullptr));
  EXPECT_TRUE(manager_->FlushStore(nullptr));
}

TEST(CefCookieManager, GlobalManagerIsOneAndReportsReady) {
  class Ready : public CefCompletionCallback {
   public:
    explicit Ready(bool* done) : done_(done) {}
    void OnComplete() override { *done_ = true; }
    bool* done_;
    IMPLEMENT_REFCOUNTING(Ready);
  };
  bool ready = false;
  CefRefPtr<CefCookieManager> a = CefCookieManager::GetGlobalManager(new Ready(&ready));
  // The ready callback has already run when GetGlobalManager returns.
  EXPECT_TRUE(ready);
  EXPECT_EQ(a, CefCookieManager::GetGlobalManager(nullptr));

  // A replacement store serves the same manager from then on.
  SetGlobalCookieStore(std::make_shared<MemoryCookieStore>(nullptr));
  CefCookie cookie;
  cookie.name = "global";
  cookie.value = "1";
  // The manager obtained before the store was replaced now writes into the new store.
  ASSERT_TRUE(a->SetCookie("https://school.example/", cookie, nullptr));
  std::vector<std::string> names;
  bool released = false;
  a->VisitUrlCookies("https://school.example/", false, new Collector(&names, &released));
  EXPECT_EQ(names, std::vector<std::string>{"global=1"});
}
