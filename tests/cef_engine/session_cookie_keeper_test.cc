// Session cookies kept on disk against a real engine cookie jar (its own
// network process; no display needed).

#include <libsoup/soup.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libcef/cookie/cookie_rules.h"
#include "libcef/engine/browser/engine_processes.h"
#include "libcef/engine/browser/session_cookie_file.h"
#include "libcef/engine/browser/session_cookie_keeper.h"
#include "libcef/engine/browser/webkit_cookie_store.h"
#include "libcef/task/task_internal.h"
#include "testing/support/temp_folder.h"
#include "testing/support/wait_until.h"

namespace cef_engine {
namespace {

constexpr int64_t kBoundMs = 20000;

// A cookie as the engine's jar holds it.
struct JarCookie {
  std::string value;
  bool lasting;  // it has an expiry
  bool operator==(const JarCookie& o) const { return value == o.value && lasting == o.lasting; }
};
void PrintTo(const JarCookie& c, std::ostream* os) {
  *os << c.value << (c.lasting ? " (lasting)" : " (session)");
}
// name (followed by the path when it is not "/") -> cookie.
using JarCookies = std::map<std::string, JarCookie>;
// name -> value.
using FileCookies = std::map<std::string, std::string>;

class SessionCookieKeeperTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(cef_task_internal::InitUiThread()); }
  static void TearDownTestSuite() { cef_task_internal::Shutdown(); }

  void SetUp() override {
    // Not ephemeral, so that the program's store can give it a cookie file;
    // without one its cookies live in the network process only.
    const std::string engine = dir_ / "engine";
    data_ = webkit_website_data_manager_new("base-data-directory", engine.c_str(),
                                            "base-cache-directory", engine.c_str(), nullptr);
    manager_ = webkit_website_data_manager_get_cookie_manager(data_);
  }
  // The engine's calls still on their way must be answered before the jar
  // goes: the engine answers in order, so a read answered last is enough.
  // Its network process ends with the jar; one still ending would look like
  // a crash to the next test's keeper.
  void TearDown() override {
    Jar();
    g_object_unref(data_);
    // Its end is no event of the loop: looked at on a tick of our own.
    const guint tick = g_timeout_add(
        10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    EXPECT_TRUE(RunUntil([] { return NetworkProcesses().empty(); }));
    g_source_remove(tick);
  }

  static std::vector<platform::ProcessEntry> NetworkProcesses() {
    return EngineNetworkProcesses(EngineHelperFolder());
  }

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
  void StartDelete(const char* name, const char* value, bool* deleted = nullptr) {
    SoupCookie* cookie = soup_cookie_new(name, value, ".school.test", "/", -1);
    webkit_cookie_manager_delete_cookie(
        manager_, cookie, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          webkit_cookie_manager_delete_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result,
                                                     nullptr);
          if (data) *static_cast<bool*>(data) = true;
        },
        deleted);
    soup_cookie_free(cookie);
  }
  void Delete(const char* name, const char* value) {
    bool deleted = false;
    StartDelete(name, value, &deleted);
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
            const std::string path = soup_cookie_get_path(cookie);
            read->cookies[soup_cookie_get_name(cookie) + (path == "/" ? "" : path)] = {
                soup_cookie_get_value(cookie), soup_cookie_get_expires(cookie) != nullptr};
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

  testing_support::TempFolder dir_;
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
  EXPECT_EQ(Jar(), (JarCookies{{"Authorization", {"token", false}}, {"userId", {"42", false}}}));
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
  EXPECT_TRUE(RunUntil([&] {
    return Saved() == FileCookies{{"session", "s1"}, {"other", "o1"}};
  })) << Saved().size();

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

// The engine stores its cookies at once, the keeper its file a moment later:
// a saved session cookie is older than the engine's cookie of the same name,
// domain and path, and gives way to it. Files a kill left are removed.
TEST_F(SessionCookieKeeperTest, AtStartTheEnginesOwnCookieWinsOverTheSavedOne) {
  Add("userToken", "newer", true);
  Add("userId", "newer", false);
  SessionCookie token{"userToken", "older", ".school.test", "/", false, false, "Lax"};
  SessionCookie user{"userId", "older", ".school.test", "/", false, false, "Lax"};
  SessionCookie other_path{"userToken", "app", ".school.test", "/app", false, false, "Lax"};
  SessionCookie login{"Authorization", "token", ".school.test", "/", false, false, "Lax"};
  ASSERT_TRUE(WriteSessionCookieFile(file_, {token, user, other_path, login}));
  const std::string leftover = file_ + ".Xy12Zq";
  ASSERT_TRUE(WriteSessionCookieFile(leftover, {token}));

  std::shared_ptr<SessionCookieKeeper> keeper = SessionCookieKeeper::Open(manager_, file_);
  EXPECT_FALSE(std::filesystem::exists(leftover));
  bool ran = false;
  RunAfterSessionCookiesRestored([&] { ran = true; });
  ASSERT_TRUE(RunUntil([&] { return ran; }));
  // The path is part of what makes a cookie: the one under "/app" is back.
  EXPECT_EQ(Jar(), (JarCookies{{"userToken", {"newer", true}},
                               {"userToken/app", {"app", false}},
                               {"userId", {"newer", false}},
                               {"Authorization", {"token", false}}}));
  // The file follows: the saved cookies that gave way leave it.
  EXPECT_TRUE(RunUntil([&] {
    std::vector<SessionCookie> saved = ReadSessionCookieFile(file_);
    std::sort(saved.begin(), saved.end(),
              [](const SessionCookie& a, const SessionCookie& b) { return a.value < b.value; });
    // As the engine made it.
    SessionCookie user_now = user;
    user_now.value = "newer";
    user_now.same_site = "None";
    return saved == std::vector<SessionCookie>{other_path, user_now, login};
  })) << SessionCookiesToJson(ReadSessionCookieFile(file_));
}

// The engine's network process holds the session cookies; when it is killed
// the engine starts a new one without them, and reports no more changes.
TEST_F(SessionCookieKeeperTest, AKilledNetworkProcessGetsTheSessionCookiesBackAndTheFileKeepsThem) {
  SessionCookie login{"Authorization", "token", ".school.test", "/", false, false, "Lax"};
  SessionCookie token{"userToken", "t1", ".school.test", "/", false, false, "Lax"};
  SessionCookie parent{"parentId", "p1", ".school.test", "/", false, false, "Lax"};
  ASSERT_TRUE(WriteSessionCookieFile(file_, {login, token, parent}));
  std::shared_ptr<SessionCookieKeeper> keeper = SessionCookieKeeper::Open(manager_, file_);
  bool ran = false;
  RunAfterSessionCookiesRestored([&] { ran = true; });
  ASSERT_TRUE(RunUntil([&] { return ran; }));

  // Every look at the file while the jar is replaced must find the login.
  bool login_lost = false;
  auto saved = [&] {
    FileCookies cookies = Saved();
    if (!cookies.count("Authorization")) login_lost = true;
    return cookies;
  };
  // The program deletes a cookie while a read of the jar is on its way: the
  // read left before the deletion, and must not bring the cookie back among
  // those to restore. The kill comes before a save after the deletion.
  ASSERT_TRUE(keeper->SaveAndWait(kBoundMs));
  bool read = false;
  keeper->Save([&] { read = true; });
  keeper->Forget([](const SessionCookie& c) { return c.name == "userToken"; });
  StartDelete("userToken", "t1");
  ASSERT_TRUE(RunUntil([&] { return read; }));

  // Killed with a read on its way: the engine answers it with an empty jar
  // once the connection closes, which may be before the exit is over.
  const std::vector<platform::ProcessEntry> network = NetworkProcesses();
  ASSERT_FALSE(network.empty());
  keeper->Save(nullptr);
  for (const platform::ProcessEntry& p : network) ASSERT_EQ(kill(p.pid, SIGKILL), 0);
  // Before the loop runs again, so before the keeper can know: the program
  // deletes another cookie (not in the new jar to delete) and asks for a
  // save, as a flush does.
  keeper->Forget([](const SessionCookie& c) { return c.name == "parentId"; });
  keeper->Save(nullptr);

  EXPECT_TRUE(RunUntil([&] {
    saved();
    return Jar() == JarCookies{{"Authorization", {"token", false}}};
  })) << ::testing::PrintToString(Jar());
  // Changes in the new jar reach the file without a save being asked for.
  Add("after", "a1", false);
  EXPECT_TRUE(RunUntil([&] {
    return saved() == FileCookies{{"Authorization", "token"}, {"after", "a1"}};
  })) << ::testing::PrintToString(Saved());
  Delete("after", "a1");
  EXPECT_TRUE(RunUntil([&] {
    return saved() == FileCookies{{"Authorization", "token"}};
  })) << ::testing::PrintToString(Saved());
  EXPECT_FALSE(login_lost);
}

// Killed again and again, also right after a kill, before the engine has
// started the next process: a save asked for in between (as a flush does)
// waits for the new process to have the cookies back, and the file never
// loses them. A lasting cookie set after each kill, as a page's load would,
// starts the next process should nothing else.
TEST_F(SessionCookieKeeperTest, EveryNewNetworkProcessGetsTheCookiesBackBeforeASave) {
  SessionCookie login{"Authorization", "token", ".school.test", "/", false, false, "Lax"};
  ASSERT_TRUE(WriteSessionCookieFile(file_, {login}));
  std::shared_ptr<SessionCookieKeeper> keeper = SessionCookieKeeper::Open(manager_, file_);
  bool ran = false;
  RunAfterSessionCookiesRestored([&] { ran = true; });
  ASSERT_TRUE(RunUntil([&] { return ran; }));

  std::optional<int> lost_after_kill;
  int kills = 0;
  auto saved = [&] {
    if (!Saved().count("Authorization") && !lost_after_kill) lost_after_kill = kills;
  };
  for (kills = 1; kills <= 5; ++kills) {
    SCOPED_TRACE("kill " + std::to_string(kills));
    std::vector<platform::ProcessEntry> network;
    ASSERT_TRUE(RunUntil([&] {
      saved();
      network = NetworkProcesses();
      network.erase(std::remove_if(network.begin(), network.end(), platform::ProcessEnding),
                    network.end());
      return !network.empty();
    }));
    for (const platform::ProcessEntry& p : network) ASSERT_EQ(kill(p.pid, SIGKILL), 0);
    // Before the loop runs again: the engine still thinks the old process
    // runs.
    bool written = false;
    keeper->Save([&] { written = true; });
    ASSERT_TRUE(RunUntil([&] {
      saved();
      return written;
    }));
    Add("visit", std::to_string(kills).c_str(), true);
    saved();
  }
  EXPECT_FALSE(lost_after_kill) << "the login left the file after kill "
                                << lost_after_kill.value_or(0);
  EXPECT_EQ(Jar(), (JarCookies{{"Authorization", {"token", false}}, {"visit", {"5", true}}}));
}

// Killed while nothing else asks the engine for anything: right after the
// end the engine answers the keeper's first question itself, for the process
// that ended, and starts none. The keeper looks again until a new one runs,
// which only its own question starts here; pages wait until the cookies are
// back in it.
TEST_F(SessionCookieKeeperTest, TheKeeperLooksAgainUntilANewNetworkProcessRuns) {
  SessionCookie login{"Authorization", "token", ".school.test", "/", false, false, "Lax"};
  ASSERT_TRUE(WriteSessionCookieFile(file_, {login}));
  std::shared_ptr<SessionCookieKeeper> keeper = SessionCookieKeeper::Open(manager_, file_);
  bool ran = false;
  RunAfterSessionCookiesRestored([&] { ran = true; });
  ASSERT_TRUE(RunUntil([&] { return ran; }));

  const std::vector<platform::ProcessEntry> killed = NetworkProcesses();
  ASSERT_FALSE(killed.empty());
  for (const platform::ProcessEntry& p : killed) ASSERT_EQ(kill(p.pid, SIGKILL), 0);
  // Ending, while the loop has not run: the keeper hears of it from the
  // system when pages ask whether they may load.
  ASSERT_TRUE(testing_support::WaitUntil(
      [&] {
        for (const platform::ProcessEntry& p : killed) {
          if (!platform::ProcessEnding(p)) return false;
        }
        return true;
      },
      std::chrono::milliseconds(kBoundMs)));
  // Nothing of the test touches the engine until the keeper is done.
  bool restored = false;
  RunAfterSessionCookiesRestored([&] { restored = true; });
  EXPECT_FALSE(restored);
  ASSERT_TRUE(RunUntil([&] { return restored; }));
  std::vector<platform::ProcessEntry> running = NetworkProcesses();
  running.erase(std::remove_if(running.begin(), running.end(), platform::ProcessEnding),
                running.end());
  ASSERT_EQ(running.size(), 1u);
  for (const platform::ProcessEntry& p : killed) EXPECT_NE(running[0].pid, p.pid);
  EXPECT_EQ(Jar(), (JarCookies{{"Authorization", {"token", false}}}));
}

// The page clears its login through the program's store after the network
// process died and before the keeper put the session cookies back: there is
// nothing in the new jar to delete, and the restore must not bring it back.
TEST_F(SessionCookieKeeperTest, ALoginClearedBeforeTheRestoreStaysCleared) {
  SessionCookie login{"Authorization", "token", ".school.test", "/", false, false, "Lax"};
  SessionCookie token{"userToken", "t1", ".school.test", "/", false, false, "Lax"};
  ASSERT_TRUE(WriteSessionCookieFile(file_, {login, token}));
  auto store = std::make_shared<WebKitCookieStore>(manager_);
  ASSERT_TRUE(store->SetStoragePath(dir_.path(), true, nullptr));
  bool ran = false;
  RunAfterSessionCookiesRestored([&] { ran = true; });
  ASSERT_TRUE(RunUntil([&] { return ran; }));
  ASSERT_EQ(Jar().count("userToken"), 1u);

  for (const platform::ProcessEntry& p : NetworkProcesses()) ASSERT_EQ(kill(p.pid, SIGKILL), 0);
  int deleted = -1;
  store->DeleteCookies(cef_cookie_internal::ParseCookieUrl("http://school.test/"), "userToken",
                       [&](int n) { deleted = n; });
  ASSERT_TRUE(RunUntil([&] { return deleted >= 0; }));
  EXPECT_TRUE(RunUntil([&] {
    return Jar() == JarCookies{{"Authorization", {"token", false}}};
  })) << ::testing::PrintToString(Jar());
  EXPECT_TRUE(RunUntil([&] {
    return Saved() == FileCookies{{"Authorization", "token"}};
  })) << ::testing::PrintToString(Saved());
  store->CloseSessionCookies(kBoundMs);
}

}  // namespace
}  // namespace cef_engine
