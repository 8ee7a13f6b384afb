// Session cookies kept on disk against a real engine cookie jar (its own
// network process; no display needed).

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/util/tests/helpers/temp_dir.h"
#include "libcef/engine/browser/session_cookie_file.h"
#include "libcef/engine/browser/session_cookie_keeper.h"
#include "libcef/task/task_internal.h"

namespace cef_engine {
namespace {

constexpr int64_t kBoundMs = 20000;

// name -> whether the cookie has an expiry.
using JarCookies = std::map<std::string, bool>;
// name -> value.
using FileCookies = std::map<std::string, std::string>;

class SessionCookieKeeperTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(cef_task_internal::InitUiThread()); }
  static void TearDownTestSuite() { cef_task_internal::Shutdown(); }

  void SetUp() override {
    data_ = webkit_website_data_manager_new_ephemeral();
    manager_ = webkit_website_data_manager_get_cookie_manager(data_);
  }
  void TearDown() override { g_object_unref(data_); }

  static bool RunUntil(const std::function<bool()>& done) {
    return cef_task_internal::RunUiUntil(done, kBoundMs);
  }

  // Starts adding a cookie of school.test; `lasting` gives it an expiry.
  void StartAdd(const char* name, const char* value, bool lasting, bool* added = nullptr) {
    SoupCookie* cookie = soup_cookie_new(name, value, ".school.test", "/", lasting ? 3600 : -1);
    webkit_cookie_manager_add_cookie(
        manager_, cookie, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
          if (data) *static_cast<bool*>(data) = true;
        },
        added);
    soup_cookie_free(cookie);
  }
  void Add(const char* name, const char* value, bool lasting) {
    bool added = false;
    StartAdd(name, value, lasting, &added);
    ASSERT_TRUE(RunUntil([&] { return added; }));
  }
  // The engine finds the cookie to delete by name, value and path.
  void Delete(const char* name, const char* value) {
    bool deleted = false;
    SoupCookie* cookie = soup_cookie_new(name, value, ".school.test", "/", -1);
    webkit_cookie_manager_delete_cookie(
        manager_, cookie, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          webkit_cookie_manager_delete_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result,
                                                     nullptr);
          *static_cast<bool*>(data) = true;
        },
        &deleted);
    soup_cookie_free(cookie);
    ASSERT_TRUE(RunUntil([&] { return deleted; }));
  }
  JarCookies Jar() {
    struct Read {
      bool done = false;
      JarCookies cookies;
    } read;
    webkit_cookie_manager_get_all_cookies(
        manager_, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* read = static_cast<Read*>(data);
          GList* list = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source),
                                                                     result, nullptr);
          for (GList* l = list; l; l = l->next) {
            auto* cookie = static_cast<SoupCookie*>(l->data);
            read->cookies[soup_cookie_get_name(cookie)] =
                soup_cookie_get_expires(cookie) != nullptr;
          }
          g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
          read->done = true;
        },
        &read);
    EXPECT_TRUE(RunUntil([&] { return read.done; }));
    return read.cookies;
  }
  FileCookies Saved() const {
    FileCookies cookies;
    for (const SessionCookie& c : ReadSessionCookieFile(file_)) cookies[c.name] = c.value;
    return cookies;
  }

  TempDir dir_;
  const std::string file_ = dir_ / kSessionCookieFileName;
  WebKitWebsiteDataManager* data_ = nullptr;
  WebKitCookieManager* manager_ = nullptr;
};

TEST_F(SessionCookieKeeperTest, WorkWaitsUntilTheSavedCookiesAreBackAsSessionCookies) {
  SessionCookie login{"Authorization", "token", ".school.test", "/", true, true, "Strict"};
  SessionCookie user{"userId", "42", "school.test", "/", false, false, "None"};
  ASSERT_TRUE(WriteSessionCookieFile(file_, {login, user}));

  std::shared_ptr<SessionCookieKeeper> keeper = SessionCookieKeeper::Open(manager_, file_);
  bool ran = false;
  RunAfterSessionCookiesRestored([&] { ran = true; });
  // The engine answers on the loop, which has not run yet.
  EXPECT_FALSE(ran);
  ASSERT_TRUE(RunUntil([&] { return ran; }));
  EXPECT_EQ(Jar(), (JarCookies{{"Authorization", false}, {"userId", false}}));
  // Saved again from the engine, they come back with every attribute.
  ASSERT_TRUE(WriteSessionCookieFile(file_, {}));
  ASSERT_TRUE(keeper->SaveAndWait(kBoundMs));
  std::vector<SessionCookie> saved = ReadSessionCookieFile(file_);
  std::sort(saved.begin(), saved.end(),
            [](const SessionCookie& a, const SessionCookie& b) { return a.name < b.name; });
  EXPECT_EQ(saved, (std::vector<SessionCookie>{login, user}));

  // Once restored, work runs at once.
  bool again = false;
  RunAfterSessionCookiesRestored([&] { again = true; });
  EXPECT_TRUE(again);
}

TEST_F(SessionCookieKeeperTest, WithNothingSavedWorkRunsAtOnce) {
  std::shared_ptr<SessionCookieKeeper> keeper = SessionCookieKeeper::Open(manager_, file_);
  bool ran = false;
  RunAfterSessionCookiesRestored([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST_F(SessionCookieKeeperTest, ChangesOfTheJarReachTheFileWithTheSessionCookiesOnly) {
  std::shared_ptr<SessionCookieKeeper> keeper = SessionCookieKeeper::Open(manager_, file_);
  Add("session", "s1", false);
  Add("lasting", "l1", true);
  Add("other", "o1", false);
  EXPECT_TRUE(RunUntil([&] { return Saved() == FileCookies{{"session", "s1"}, {"other", "o1"}}; }))
      << Saved().size();

  // A deleted session cookie leaves the file, so it does not come back.
  Delete("session", "s1");
  ASSERT_EQ(Jar().count("session"), 0u);
  EXPECT_TRUE(RunUntil([&] { return Saved() == FileCookies{{"other", "o1"}}; })) << Saved().size();
}

TEST_F(SessionCookieKeeperTest, ALastSaveHoldsACookieAddedJustBefore) {
  std::shared_ptr<SessionCookieKeeper> keeper = SessionCookieKeeper::Open(manager_, file_);
  // Not waited for: the save's read reaches the engine after the add.
  StartAdd("late", "l1", false);
  ASSERT_TRUE(keeper->SaveAndWait(kBoundMs));
  EXPECT_EQ(Saved(), (FileCookies{{"late", "l1"}}));
}

}  // namespace
}  // namespace cef_engine
