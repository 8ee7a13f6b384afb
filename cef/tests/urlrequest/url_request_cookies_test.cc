/*
 * Runs URL requests against a loopback HTTP server whose /echo route sends back the Cookie header
 * it received. The tests check which stored cookies go out, which answer cookies are stored or
 * removed, and how a cookie lookup that answers late, or after a cancel, is handled. Each fixture
 * test installs a fresh in-memory global store and reads or writes cookies through the global
 * CefCookieManager. The last two tests swap in HeldCookieStore so that the request's lookup waits
 * until the test releases it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "include/cef_cookie.h"
#include "include/cef_urlrequest.h"
#include "libcef/cookie/cookie_store.h"
#include "libcef/cookie/memory_cookie_store.h"
#include "recording_client.h"
#include "testing/support/loopback_http_server.h"
#include "url_request_test_util.h"

using cef_cookie_internal::CookieStore;
using cef_cookie_internal::CookieUrl;
using cef_cookie_internal::MemoryCookieStore;
using cef_cookie_internal::SetGlobalCookieStore;

namespace {

using testing_support::LoopbackHttpServer;

// Writes the set result into a bool the caller owns; Store relies on the in-memory store calling
// it before SetCookie returns.
class SetResult : public CefSetCookieCallback {
 public:
  explicit SetResult(bool* ok) : ok_(ok) {}
  void OnComplete(bool success) override { *ok_ = success; }

 private:
  bool* ok_;
  IMPLEMENT_REFCOUNTING(SetResult);
};

// Appends every visited cookie and returns true to keep visiting; the vector must outlive the
// visit.
class Collector : public CefCookieVisitor {
 public:
  explicit Collector(std::vector<CefCookie>* cookies) : cookies_(cookies) {}
  bool Visit(const CefCookie& cookie, int, int, bool&) override {
    cookies_->push_back(cookie);
    return true;
  }

 private:
  std::vector<CefCookie>* cookies_;
  IMPLEMENT_REFCOUNTING(Collector);
};

// A store whose lookups wait until the test lets them answer, as the
// engine's store answers later on its own thread. Everything else is not
// used by these tests.
class HeldCookieStore : public CookieStore {
 public:
  explicit HeldCookieStore(std::vector<CefCookie> cookies) : cookies_(std::move(cookies)) {}

  // Sets always fail and deletions report 0; only GetCookies matters to these tests.
  void SetCookie(const CefCookie&, std::function<void(bool)> done) override { done(false); }
  // Before Release, the callback is parked and the call returns with no answer; after Release, it
  // is answered at once on the caller's thread. The lock covers only the check and the push, so
  // done never runs while the mutex is held.
  void GetCookies(const std::optional<CookieUrl>&, bool,
                  std::function<void(std::vector<CefCookie>)> done) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!released_) {
        held_.push_back(std::move(done));
        return;
      }
    }
    done(cookies_);
  }
  void DeleteCookie(const CefCookie&) override {}
  void DeleteCookies(const std::optional<CookieUrl>&, const std::string&,
                     std::function<void(int)> done) override {
    done(0);
  }
  bool SetStoragePath(const std::string&, bool, std::function<void()>) override { return false; }
  void Flush(std::function<void()> done) override { done(); }

  // Number of parked lookups, letting a test see that the request asked for cookies and is waiting
  // on the answer.
  size_t held() {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_.size();
  }
  // Answers the held lookups on the calling thread; later ones answer at once.
  void Release() {
    // The held callbacks are taken out under the lock and run outside it. A callback that starts
    // another lookup then gets its answer at once, because released_ is already true, instead of
    // blocking on mutex_.
    std::vector<std::function<void(std::vector<CefCookie>)>> held;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
      held.swap(held_);
    }
    for (auto& done : held) done(cookies_);
  }

 private:
  // Const, so parked and later lookups all get the same cookies without locking.
  const std::vector<CefCookie> cookies_;
  std::mutex mutex_;
  bool released_ = false;
  std::vector<std::function<void(std::vector<CefCookie>)>> held_;
};

// Sets only name and value; domain, path and flags keep CefCookie's defaults, so the URL passed to
// Store decides where the cookie applies.
CefCookie MakeCookie(const std::string& name, const std::string& value) {
  CefCookie cookie;
  cookie.name = name;
  cookie.value = value;
  return cookie;
}

// Each test starts and ends with an empty in-memory global store.
class UrlRequestCookiesTest : public UrlRequestTest {
 protected:
  // The server is set up here but started by each test, so a test can add its own routes first.
  void SetUp() override {
    UrlRequestTest::SetUp();
    SetGlobalCookieStore(std::make_shared<MemoryCookieStore>(nullptr));
    // Answers with the Cookie header the request carried.
    loopback_.server().Get("/echo.*", [](const httplib::Request& req, httplib::Response& res) {
      // "(none)" stands for a request without a Cookie header, so every test compares the body
      // with a single string.
      res.set_content(req.has_header("Cookie") ? req.get_header_value("Cookie") : "(none)",
                      "text/plain");
    });
  }
  // Replacing the store after the base teardown drops any HeldCookieStore a test installed, so the
  // next test starts empty.
  void TearDown() override {
    UrlRequestTest::TearDown();
    SetGlobalCookieStore(std::make_shared<MemoryCookieStore>(nullptr));
  }

  static CefRefPtr<CefCookieManager> Manager() {
    return CefCookieManager::GetGlobalManager(nullptr);
  }

  // The in-memory store answers at once.
  static void Store(const std::string& url, const CefCookie& cookie) {
    // Starts false, so a callback that never ran fails the second assertion.
    bool ok = false;
    ASSERT_TRUE(Manager()->SetCookie(url, cookie, new SetResult(&ok)));
    ASSERT_TRUE(ok) << url << " " << cookie.name.ToString();
  }
  // Relies on the visit finishing before VisitAllCookies returns, as it does with the in-memory
  // store.
  static std::vector<CefCookie> Stored() {
    std::vector<CefCookie> cookies;
    Manager()->VisitAllCookies(new Collector(&cookies));
    return cookies;
  }
  // Returns the first cookie with that name, or nullptr; the pointer points into the vector passed
  // in, so it is valid only while that vector lives.
  static const CefCookie* Find(const std::vector<CefCookie>& cookies, const std::string& name) {
    for (const CefCookie& cookie : cookies) {
      if (cookie.name.ToString() == name) return &cookie;
    }
    return nullptr;
  }

  // Loads `request` to its end and answers the client that saw it.
  CefRefPtr<RecordingClient> Load(CefRefPtr<CefRequest> request) {
    CefRefPtr<RecordingClient> client = new RecordingClient;
    // No client callback may run before the loop is pumped, so done() must still be false right
    // after Create.
    EXPECT_TRUE(CefURLRequest::Create(request, client.get(), nullptr));
    EXPECT_FALSE(client->done()) << "nothing reaches the client inside Create";
    EXPECT_TRUE(PumpUntil([&] { return client->done(); }));
    EXPECT_FALSE(client->off_thread_call);
    return client;
  }
  // Returns the Cookie header the server saw, or "(none)".
  std::string CookieHeaderSentTo(const std::string& url) {
    CefRefPtr<RecordingClient> client = Load(Get(url));
    EXPECT_EQ(client->status, UR_SUCCESS);
    return client->body;
  }

  LoopbackHttpServer loopback_;
};

TEST_F(UrlRequestCookiesTest, StoredCookiesGoToTheUrlsTheyMatch) {
  loopback_.Start();
  Store("http://a.localhost/", MakeCookie("h", "1"));  // host-only
  CefCookie domain = MakeCookie("d", "1");
  domain.domain = "a.localhost";
  Store("http://a.localhost/", domain);
  CefCookie path = MakeCookie("p", "1");
  path.path = "/echo/app";
  Store("http://a.localhost/", path);
  CefCookie secure = MakeCookie("s", "1");
  secure.secure = true;
  // Stored through an https URL, because a secure cookie set over http is refused, as the answer
  // test below shows.
  Store("https://a.localhost/", secure);
  CefCookie http_only = MakeCookie("ho", "1");
  http_only.httponly = true;
  Store("http://a.localhost/", http_only);

  struct Case {
    const char* host;
    const char* path;
    const char* sent;
  };
  // Most specific path first, then oldest first; secure cookies never over http.
  for (const Case& c : {Case{"a.localhost", "/echo/app/page", "p=1; h=1; d=1; ho=1"},
                        Case{"a.localhost", "/echo/application", "h=1; d=1; ho=1"},
                        Case{"b.a.localhost", "/echo", "d=1"}, Case{"localhost", "/echo", "(none)"},
                        Case{"127.0.0.1", "/echo", "(none)"}}) {
    SCOPED_TRACE(std::string(c.host) + c.path);
    EXPECT_EQ(CookieHeaderSentTo(loopback_.UrlAt(c.host, c.path)), c.sent);
  }
}

TEST_F(UrlRequestCookiesTest, AnswerCookiesAreStoredAndSentNextTime) {
  loopback_.server().Get("/login", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "session=abc; Path=/; HttpOnly");
    res.set_header("Set-Cookie", "pref=x; Max-Age=3600");
    res.set_header("Set-Cookie", "wide=1; Domain=a.localhost");
    // Refused by the store's rules: another site's domain, secure over http.
    res.set_header("Set-Cookie", "foreign=1; Domain=example.com");
    res.set_header("Set-Cookie", "sec=1; Secure");
    res.set_content("welcome", "text/plain");
  });
  loopback_.server().Get("/hop", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "hop=1");
    res.set_redirect("/echo/landed");
  });
  loopback_.Start();
  // Taken before the request, so pref's expiry can be bounded from below; the 1-second slack
  // allows for rounding.
  const double before = cef_cookie_internal::SystemClockNow();

  CefRefPtr<RecordingClient> login = Load(Get(loopback_.UrlAt("a.localhost", "/login")));
  EXPECT_EQ(login->body, "welcome");
  // Stored before the client hears of the answer.
  std::vector<CefCookie> stored = Stored();
  // Of the five answer cookies, only session, pref and wide are kept.
  ASSERT_EQ(stored.size(), 3u);
  const CefCookie* session = Find(stored, "session");
  ASSERT_TRUE(session);
  EXPECT_EQ(session->value.ToString(), "abc");
  // Without a Domain attribute, the cookie is host-only on the answer's host.
  EXPECT_EQ(session->domain.ToString(), "a.localhost");
  EXPECT_TRUE(session->httponly);
  EXPECT_FALSE(session->has_expires);
  const CefCookie* pref = Find(stored, "pref");
  ASSERT_TRUE(pref);
  EXPECT_TRUE(pref->has_expires);
  EXPECT_GE(pref->expires.GetDoubleT(), before + 3600 - 1);
  const CefCookie* wide = Find(stored, "wide");
  ASSERT_TRUE(wide);
  // A Domain attribute gets a leading dot, marking the cookie as valid for subdomains too.
  EXPECT_EQ(wide->domain.ToString(), ".a.localhost");

  // All three have path "/" (pref and wide take the default from /login), so they go out oldest
  // first, in the order the answer listed them.
  EXPECT_EQ(CookieHeaderSentTo(loopback_.UrlAt("a.localhost", "/echo")),
            "session=abc; pref=x; wide=1");
  // Only the domain cookie reaches the subdomain.
  EXPECT_EQ(CookieHeaderSentTo(loopback_.UrlAt("b.a.localhost", "/echo")), "wide=1");

  // A redirect's cookies are stored too.
  CefRefPtr<RecordingClient> hop = Load(Get(loopback_.UrlAt("a.localhost", "/hop")));
  // The final answer is the redirect target's 200, so hop must have been stored from the
  // intermediate redirect answer while it was followed.
  EXPECT_EQ(hop->response->GetStatus(), 200);
  ASSERT_TRUE(Find(Stored(), "hop"));
  // The default path comes from the redirecting URL /hop, whose directory is "/".
  EXPECT_EQ(Find(Stored(), "hop")->path.ToString(), "/");
}

// Each round stores gone and keep, then loads a logout answer that expires gone in one of three
// ways. It uses Max-Age=0, an Expires time in the past, or a negative Max-Age that outranks an
// Expires time in the future. The cookie keep must survive every round.
TEST_F(UrlRequestCookiesTest, AnExpiredAnswerCookieRemovesTheStoredOne) {
  // Path=/ names the stored cookie: without it the answer's default path
  // ("/logout") would make it a different cookie.
  const std::vector<std::string> removals = {
      "gone=; Path=/; Max-Age=0",
      "gone=x; Path=/; Expires=Thu, 01 Jan 1970 00:00:01 GMT",
      "gone=x; Max-Age=-1; Path=/; Expires=Fri, 01 Jan 2100 00:00:00 GMT",
  };
  // The captured number picks which entry of removals the answer sends.
  loopback_.server().Get(R"(/logout/(\d+))",
                         [&](const httplib::Request& req, httplib::Response& res) {
                           res.set_header("Set-Cookie", removals[std::stoul(req.matches[1].str())]);
                           res.set_content("bye", "text/plain");
                         });
  loopback_.Start();

  for (size_t i = 0; i < removals.size(); ++i) {
    SCOPED_TRACE(removals[i]);
    // Stored again each round, because the previous round removed it.
    Store("http://a.localhost/", MakeCookie("gone", "1"));
    Store("http://a.localhost/", MakeCookie("keep", "1"));
    Load(Get(loopback_.UrlAt("a.localhost", "/logout/" + std::to_string(i))));
    std::vector<CefCookie> stored = Stored();
    EXPECT_FALSE(Find(stored, "gone"));
    EXPECT_TRUE(Find(stored, "keep"));
  }
}

TEST_F(UrlRequestCookiesTest, ARedirectToAnotherHostDoesNotTakeTheCookiesAlong) {
  loopback_.server().Get("/away", [this](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(loopback_.UrlAt("b.localhost", "/echo"));
  });
  loopback_.Start();
  Store("http://a.localhost/", MakeCookie("mine", "1"));
  CefRefPtr<RecordingClient> client = Load(Get(loopback_.UrlAt("a.localhost", "/away")));
  // The response URL is the final one, on b.localhost.
  EXPECT_EQ(client->response->GetURL(), loopback_.UrlAt("b.localhost", "/echo"));
  // "(none)" shows that mine, host-only on a.localhost, did not follow the redirect to another
  // host.
  EXPECT_EQ(client->body, "(none)");
}

TEST_F(UrlRequestCookiesTest, TheCreatorsOwnCookieHeaderIsSentUnchanged) {
  loopback_.Start();
  Store("http://a.localhost/", MakeCookie("stored", "1"));
  CefRefPtr<CefRequest> request = Get(loopback_.UrlAt("a.localhost", "/echo"));
  // The name is lower case, yet it still counts as the creator's Cookie header. The stored cookie
  // is not merged in, so the server sees exactly "mine=1".
  request->SetHeaderByName("cookie", "mine=1", true);
  CefRefPtr<RecordingClient> client = Load(request);
  EXPECT_EQ(client->body, "mine=1");
}

TEST_F(UrlRequestCookiesTest, LookupAnsweredLaterOnAnotherThread) {
  auto store = std::make_shared<HeldCookieStore>(std::vector<CefCookie>{MakeCookie("held", "1")});
  SetGlobalCookieStore(store);
  loopback_.Start();

  CefRefPtr<RecordingClient> client = new RecordingClient;
  CefRefPtr<CefURLRequest> request =
      CefURLRequest::Create(Get(loopback_.UrlAt("a.localhost", "/echo")), client.get(), nullptr);
  ASSERT_TRUE(request);
  // Create has returned while the lookup is parked, so the transfer has not started yet.
  ASSERT_EQ(store->held(), 1u) << "the transfer waits for the lookup";
  EXPECT_EQ(request->GetRequestStatus(), UR_IO_PENDING);
  // Release answers the parked lookup on another thread, and the join makes sure it finished. The
  // request must still bring every client callback back to this thread, which is checked below.
  std::thread([store] { store->Release(); }).join();
  ASSERT_TRUE(PumpUntil([&] { return client->done(); }));
  EXPECT_EQ(client->status, UR_SUCCESS);
  EXPECT_EQ(client->body, "held=1");
  // A delayed lookup changes nothing in the callback order of an ordinary answer.
  EXPECT_EQ(client->events, (std::vector<std::string>{"data", "progress", "complete"}));
  EXPECT_FALSE(client->off_thread_call);
}

TEST_F(UrlRequestCookiesTest, CancelWhileTheCookiesAreLookedUp) {
  auto store = std::make_shared<HeldCookieStore>(std::vector<CefCookie>{MakeCookie("held", "1")});
  SetGlobalCookieStore(store);
  std::atomic<int> cancelled_hits{0};
  loopback_.server().Get("/cancelled", [&](const httplib::Request&, httplib::Response& res) {
    ++cancelled_hits;
    res.set_content("should not be asked", "text/plain");
  });
  loopback_.Start();

  CefRefPtr<RecordingClient> client = new RecordingClient;
  CefRefPtr<CefURLRequest> request = CefURLRequest::Create(
      Get(loopback_.UrlAt("a.localhost", "/cancelled")), client.get(), nullptr);
  ASSERT_TRUE(request);
  ASSERT_EQ(store->held(), 1u);
  // Cancelled while the lookup is still parked.
  request->Cancel();
  EXPECT_FALSE(client->done()) << "completion never comes inside Cancel";
  ASSERT_TRUE(PumpUntil([&] { return client->done(); }));
  EXPECT_EQ(client->status, UR_CANCELED);
  EXPECT_EQ(client->error, ERR_ABORTED);
  EXPECT_EQ(client->events, std::vector<std::string>{"complete"});

  // The lookup answers after the cancel: the request stays cancelled and
  // sends nothing. A later request is queued behind anything it could send.
  store->Release();
  // The second request's lookup answers at once, since the store is released, and it gets the held
  // cookie. The server must have seen nothing from the cancelled request, even though that
  // request's lookup was answered by now.
  EXPECT_EQ(CookieHeaderSentTo(loopback_.UrlAt("a.localhost", "/echo")), "held=1");
  EXPECT_EQ(cancelled_hits.load(), 0);
  // The late lookup answer must not complete the cancelled client a second time.
  EXPECT_EQ(client->completions, 1);
  EXPECT_EQ(request->GetRequestStatus(), UR_CANCELED);
}

}  // namespace
