/*
 * Tests the cookie message handlers against an in-memory cookie store installed before each case,
 * with a sandboxed config supplying the cookie domain and the webview URL. Fake browsers record
 * what the handlers send, and OnlyReply checks that each call answers the renderer exactly once,
 * whatever the store did with the write. The cases cover expiry, size limits, refused and mistyped
 * writes, reads that hide HTTP-only cookies, and the clearing of the login cookies.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cef/testing/fake_browser.h"
#include "common/browser/cookie_handlers.h"
#include "common/browser/tests/browser_test_env.h"
#include "include/cef_cookie.h"
#include "include/cef_values.h"
#include "libcef/cookie/cookie_store.h"
#include "libcef/cookie/memory_cookie_store.h"
#include "testing/support/debug_log_capture.h"

namespace {

using cef_testing::FakeBrowser;

// The domain covers the webview host, so writes succeed unless a test swaps in another config.
constexpr char kConfig[] =
    R"({"cookieDomain": ".school.test", "webviewSrc": "https://app.school.test/home/"})";

std::vector<CefCookie> AllCookies() {
  class Collect : public CefCookieVisitor {
   public:
    explicit Collect(std::vector<CefCookie>* out) : out_(out) {}
    // Returning true keeps the visit going, so every cookie is collected; the counts and the
    // delete flag are ignored.
    bool Visit(const CefCookie& c, int, int, bool&) override {
      out_->push_back(c);
      return true;
    }

   private:
    std::vector<CefCookie>* out_;
    IMPLEMENT_REFCOUNTING(Collect);
  };
  std::vector<CefCookie> out;
  // The result is read right after the call, so the helper relies on this store visiting every
  // cookie before VisitAllCookies returns.
  CefCookieManager::GetGlobalManager(nullptr)->VisitAllCookies(new Collect(&out));
  return out;
}

CefRefPtr<CefProcessMessage> Message(const std::string& name,
                                     std::vector<CefRefPtr<CefValue>> args) {
  CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create(name);
  // Arguments go to list indices in the order given, so a missing trailing argument just leaves
  // its index unset.
  for (size_t i = 0; i < args.size(); ++i) m->GetArgumentList()->SetValue(i, args[i]);
  return m;
}
CefRefPtr<CefValue> Int(int v) {
  CefRefPtr<CefValue> value = CefValue::Create();
  value->SetInt(v);
  return value;
}
CefRefPtr<CefValue> Str(const std::string& v) {
  CefRefPtr<CefValue> value = CefValue::Create();
  value->SetString(v);
  return value;
}

// The one reply `browser` got: its name, id and (for reads) dictionary.
struct Reply {
  std::string name;
  int id = -1;
  std::map<std::string, std::string> cookies;
};
// With no reply, the failed expectation is recorded and an empty Reply with id -1 comes back, so
// later checks fail instead of indexing an empty vector.
Reply OnlyReply(const CefRefPtr<FakeBrowser>& browser) {
  std::vector<FakeBrowser::SentMessage> sent = browser->sent_messages();
  EXPECT_EQ(sent.size(), 1u);
  Reply r;
  if (sent.empty()) return r;
  EXPECT_EQ(sent[0].target, PID_RENDERER);
  r.name = sent[0].message->GetName().ToString();
  CefRefPtr<CefListValue> args = sent[0].message->GetArgumentList();
  r.id = args->GetInt(0);
  // Only read replies carry a dictionary at index 1; write replies leave cookies empty.
  if (args->GetType(1) == VTYPE_DICTIONARY) {
    CefRefPtr<CefDictionaryValue> d = args->GetDictionary(1);
    CefDictionaryValue::KeyList keys;
    d->GetKeys(keys);
    for (const CefString& k : keys) r.cookies[k.ToString()] = d->GetString(k).ToString();
  }
  return r;
}

class CookieHandlersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts from an empty store, and so does each loop case through the explicit SetUp
    // calls.
    cef_cookie_internal::SetGlobalCookieStore(
        std::make_shared<cef_cookie_internal::MemoryCookieStore>(nullptr));
  }

  // Writes name=value through the handler (optional expiry) and drops the reply.
  void Write(const std::string& name, const std::string& value) {
    // Browser 9's replies are dropped with it, so a later Read sees only its own answer.
    CefRefPtr<FakeBrowser> b = new FakeBrowser(9);
    HandleSetCookie(b.get(), Message("msg_set_cookie", {Int(0), Str(name), Str(value)}));
  }

  Reply Read(int id) {
    // A fresh browser for each read, so OnlyReply sees just this answer.
    CefRefPtr<FakeBrowser> b = new FakeBrowser(3);
    HandleGetCookie(b.get(), Message("msg_get_cookie", {Int(id)}));
    return OnlyReply(b);
  }

  // Built before the test body and destroyed after it, which restores the program folder and the
  // config.
  browser_test::ConfigSandbox config_{kConfig};
  testing_support::DebugLogCapture debug_;
};

TEST_F(CookieHandlersTest, ExpiryRulesOfTheWrite) {
  struct Case {
    const char* what;
    bool with_expiry;
    int expiry;
    bool stored;
    bool has_expires;
  };
  // The last case stores nothing, because 3600 seconds after the epoch has long passed, yet the
  // write is still answered.
  const Case cases[] = {
      {"no expiry: one year from now", false, 0, true, true},
      {"a future moment", true, 2000000000, true, true},
      {"zero: a session cookie", true, 0, true, false},
      {"negative: a session cookie", true, -5, true, false},
      {"an hour after 1970: already expired", true, 3600, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    CefRefPtr<FakeBrowser> browser = new FakeBrowser(4);
    std::vector<CefRefPtr<CefValue>> args = {Int(17), Str("userToken"), Str("t0k")};
    if (c.with_expiry) args.push_back(Int(c.expiry));
    // Reading the clock before and after the write allows for a second ticking over while the
    // default expiry is computed.
    const time_t before = std::time(nullptr);
    HandleSetCookie(browser.get(), Message("msg_set_cookie", args));
    const time_t after = std::time(nullptr);

    Reply reply = OnlyReply(browser);
    EXPECT_EQ(reply.name, "msg_set_cookie");
    EXPECT_EQ(reply.id, 17);

    std::vector<CefCookie> stored = AllCookies();
    // A failed count ends the whole test, not only this case, since ASSERT returns from the test
    // body.
    ASSERT_EQ(stored.size(), c.stored ? 1u : 0u);
    if (!c.stored) continue;
    const CefCookie& cookie = stored[0];
    EXPECT_EQ(cookie.name.ToString(), "userToken");
    EXPECT_EQ(cookie.value.ToString(), "t0k");
    EXPECT_EQ(cookie.domain.ToString(), ".school.test");
    EXPECT_EQ(cookie.path.ToString(), "/home");  // the URL's folder, as no path is given
    EXPECT_FALSE(cookie.secure);
    EXPECT_FALSE(cookie.httponly);
    EXPECT_EQ(cookie.has_expires, c.has_expires);
    if (!c.has_expires) continue;
    if (c.with_expiry) {
      EXPECT_EQ(cookie.expires.GetTimeT(), c.expiry);
    } else {
      // The default expiry must lie between before and after, each plus
      // kDefaultCookieLifetimeSeconds.
      EXPECT_GE(cookie.expires.GetTimeT(), before + kDefaultCookieLifetimeSeconds);
      EXPECT_LE(cookie.expires.GetTimeT(), after + kDefaultCookieLifetimeSeconds);
    }
  }
}

// The nested sandbox replaces the fixture's program folder and config until the test ends.
TEST_F(CookieHandlersTest, RefusedWriteIsLoggedAndStillAnswered) {
  // The configured domain does not cover the webview URL's host: the store refuses.
  browser_test::ConfigSandbox other(
      R"({"cookieDomain": ".elsewhere.test", "webviewSrc": "https://app.school.test/"})");
  CefRefPtr<FakeBrowser> browser = new FakeBrowser(4);
  HandleSetCookie(browser.get(), Message("msg_set_cookie", {Int(5), Str("userId"), Str("42")}));
  Reply reply = OnlyReply(browser);
  EXPECT_EQ(reply.name, "msg_set_cookie");
  EXPECT_EQ(reply.id, 5);
  EXPECT_TRUE(AllCookies().empty());
  // The refusal shows only in the debug log, which names the cookie.
  EXPECT_TRUE(debug_.Contains("zcef set cookie failed: userId"));
}

TEST_F(CookieHandlersTest, CookiesOverTheSizeLimitAreRefusedAndAnswered) {
  struct Case {
    std::string name;
    size_t value_size;
    bool stored;
  };
  // Name and value count together, in bytes: a two-byte character counts twice.
  const Case cases[] = {
      {"userToken", kMaxCookieBytes - 9, true},
      {"userToken", kMaxCookieBytes - 8, false},
      {"\xC3\xA9", kMaxCookieBytes - 2, true},
      {"\xC3\xA9", kMaxCookieBytes - 1, false},
      {"big", 100 * 1024, false},
  };
  // Ids rise from 31, so each reply is matched to its own write.
  int id = 30;
  // userToken is 9 bytes, so a value of kMaxCookieBytes - 9 totals exactly the limit and is
  // stored, while one byte more is refused; the two-byte name works the same way with 2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value_size);
    SetUp();
    CefRefPtr<FakeBrowser> browser = new FakeBrowser(4);
    const std::string value(c.value_size, 'v');
    HandleSetCookie(browser.get(), Message("msg_set_cookie", {Int(++id), Str(c.name), Str(value)}));
    Reply reply = OnlyReply(browser);
    EXPECT_EQ(reply.name, "msg_set_cookie");
    EXPECT_EQ(reply.id, id);
    std::vector<CefCookie> stored = AllCookies();
    ASSERT_EQ(stored.size(), c.stored ? 1u : 0u);
    if (c.stored) {
      // A stored value keeps its full length, so nothing is cut to fit.
      EXPECT_EQ(stored[0].value.ToString().size(), c.value_size);
    }
  }
  // 3 name bytes plus 102400 value bytes give the 102403 in the log.
  EXPECT_TRUE(debug_.Contains("zcef set cookie refused, 102403 bytes: big"));
}

TEST_F(CookieHandlersTest, WriteWithoutCookieUrlIsAnswered) {
  // With no webviewSrc, nothing is stored, yet id 8 is still answered.
  browser_test::ConfigSandbox no_url(R"({"cookieDomain": ".school.test"})");
  CefRefPtr<FakeBrowser> browser = new FakeBrowser(4);
  HandleSetCookie(browser.get(), Message("msg_set_cookie", {Int(8), Str("userId"), Str("1")}));
  EXPECT_EQ(OnlyReply(browser).id, 8);
  EXPECT_TRUE(AllCookies().empty());
}

TEST_F(CookieHandlersTest, MistypedArgumentsReadAsEmptyAndZero) {
  // Id as text, name as a number: id 0, empty name; the store decides and
  // the page is answered either way.
  CefRefPtr<FakeBrowser> browser = new FakeBrowser(4);
  HandleSetCookie(browser.get(), Message("msg_set_cookie", {Str("7"), Int(3)}));
  Reply reply = OnlyReply(browser);
  EXPECT_EQ(reply.name, "msg_set_cookie");
  EXPECT_EQ(reply.id, 0);

  CefRefPtr<FakeBrowser> reader = new FakeBrowser(5);
  // A message with no arguments at all still gets an answer with id 0.
  HandleGetCookie(reader.get(), CefProcessMessage::Create("msg_get_cookie"));
  EXPECT_EQ(OnlyReply(reader).id, 0);
}

TEST_F(CookieHandlersTest, ReadShowsScriptVisibleCookiesOnly) {
  // An empty store still gets exactly one answer, with no cookies in it.
  EXPECT_TRUE(Read(1).cookies.empty());

  Write("userId", "42");
  Write("parentId", "7");
  CefCookie hidden;
  hidden.name = "session";
  hidden.value = "secret";
  hidden.httponly = true;
  // Set straight on the store, since writes through the handler come out with httponly false, as
  // the expiry test checks.
  CefCookieManager::GetGlobalManager(nullptr)->SetCookie("https://app.school.test/home/", hidden,
                                                         nullptr);

  Reply reply = Read(12);
  EXPECT_EQ(reply.name, "msg_get_cookie");
  EXPECT_EQ(reply.id, 12);
  // The HTTP-only session cookie is absent; only the two cookies written through the handler show.
  EXPECT_EQ(reply.cookies,
            (std::map<std::string, std::string>{{"userId", "42"}, {"parentId", "7"}}));
}

TEST_F(CookieHandlersTest, ReplyDictionaryKeepsTheLastCookieOfAName) {
  CefCookie a;
  a.name = "userId";
  a.value = "first";
  CefCookie b = a;
  b.value = "second";
  // Same name, two cookies: visited in the order given; the later value wins.
  CefRefPtr<FakeBrowser> browser = new FakeBrowser(6);
  // Called directly with a chosen list, so the visiting order is fixed without the store.
  SendCookieReply(browser.get(), 3, {a, b});
  Reply reply = OnlyReply(browser);
  EXPECT_EQ(reply.id, 3);
  EXPECT_EQ(reply.cookies, (std::map<std::string, std::string>{{"userId", "second"}}));
}

TEST_F(CookieHandlersTest, ClearRemovesTheFourLoginCookiesOnly) {
  // The fifth name, theme, stands for any cookie outside the login set.
  for (const char* name : {"Authorization", "userId", "parentId", "userToken", "theme"})
    Write(name, "v");
  HandleClearCookie();
  // Only theme survives, so exactly the four login cookies are removed.
  EXPECT_EQ(Read(2).cookies, (std::map<std::string, std::string>{{"theme", "v"}}));
}

}  // namespace
