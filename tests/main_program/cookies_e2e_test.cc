// The page's cookies through the bridge, on the engine's cookie store on disk:
// expiry, clearing the login cookies, and reading them after a restart, the
// session cookies included.

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <json/json.h>

#include "tests/main_program/program_fixture.h"
#include "tests/main_program/test_pages.h"

namespace {

constexpr long long kYear = 365LL * 24 * 3600;

using Cookies = std::map<std::string, std::string>;

// A page's report of its cookies: one string member per cookie.
std::optional<Cookies> CookiesOf(const std::optional<std::string>& report) {
  if (!report) return std::nullopt;
  Json::Value object;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  if (!reader->parse(report->data(), report->data() + report->size(), &object, &errors) ||
      !object.isObject())
    return std::nullopt;
  Cookies cookies;
  for (const std::string& name : object.getMemberNames()) cookies[name] = object[name].asString();
  return cookies;
}

struct StoredCookie {
  std::string value;
  std::string domain;
  long long expires;  // seconds since 1970
};

// The rows of the engine's cookie file (its table "moz_cookies"), read as
// stored: expiry in whole seconds since 1970.
std::map<std::string, StoredCookie> StoredCookies(const std::string& file) {
  std::map<std::string, StoredCookie> stored;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* rows = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name, value, host, expiry FROM moz_cookies", -1, &rows,
                           nullptr) == SQLITE_OK) {
      auto text = [rows](int column) {
        const unsigned char* t = sqlite3_column_text(rows, column);
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
      };
      while (sqlite3_step(rows) == SQLITE_ROW)
        stored[text(0)] = {text(1), text(2), sqlite3_column_int64(rows, 3)};
    }
    sqlite3_finalize(rows);
  }
  sqlite3_close(db);
  return stored;
}

// The session cookies kept beside the engine's file, name -> value, or
// nothing while the file is missing or not a list.
std::optional<Cookies> SavedSessionCookies(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Json::Value list;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  if (!reader->parse(text.data(), text.data() + text.size(), &list, &errors) || !list.isArray())
    return std::nullopt;
  Cookies cookies;
  for (const Json::Value& cookie : list) cookies[cookie["name"].asString()] = cookie["value"].asString();
  return cookies;
}

using CookiePageTest = PageProgramTest;

TEST_F(CookiePageTest, ExpiryClearAndRestartOnTheEngineStore) {
  const std::string render = sandbox_->UsePrivateRenderFolder();
  const long long dated = static_cast<long long>(std::time(nullptr)) + 40 * 86400;
  const std::string set_url =
      InstallPage(render, "cookies_set.html", {{"DATED", std::to_string(dated)}});
  const std::string read_url = InstallPage(render, "cookies_read.html");
  const std::string log = sandbox_->cache_dir() + "/debug.log";

  // First run: write the table, read it back, clear the login cookies.
  sandbox_->WriteConfig(PageConfig(set_url, "http://school.test/", "school.test"));
  const long long started = static_cast<long long>(std::time(nullptr));
  pid_t pid = sandbox_->Start();
  platform::X11WindowId window = WaitForWindowOf(pid);
  ASSERT_NE(window, 0u) << Diagnostics(pid);
  ASSERT_TRUE(WaitFor([&] { return PageReport(log, "before").has_value(); }))
      << Diagnostics(pid);
  const long long written = static_cast<long long>(std::time(nullptr));
  ASSERT_TRUE(WaitFor([&] { return PageReport(log, "after").has_value(); }, 30000));

  // Expiry 3600 (an hour after 1970) is stored already expired: never read.
  const Cookies all_login = {{"lasting", "l1"},
                             {"dated", "d1"},
                             {"session", "s1"},
                             {"other", "o1"},
                             {"Authorization", "Authorization-v"},
                             {"userId", "userId-v"},
                             {"parentId", "parentId-v"},
                             {"userToken", "userToken-v"}};
  EXPECT_EQ(CookiesOf(PageReport(log, "before")), all_login);
  // The clear takes the four login cookies and nothing else.
  const Cookies kept = {{"lasting", "l1"}, {"dated", "d1"}, {"session", "s1"}, {"other", "o1"}};
  EXPECT_EQ(CookiesOf(PageReport(log, "after")), kept);

  // While the program runs, the clear of the session cookie "userToken"
  // reaches the session cookie file by itself: nothing asked for a flush.
  const std::string session_file = sandbox_->cache_dir() + "/SessionCookies";
  EXPECT_TRUE(WaitFor([&] {
    return SavedSessionCookies(session_file) == Cookies{{"session", "s1"}};
  })) << "saved: " << (SavedSessionCookies(session_file) ? "a list" : "nothing");

  std::optional<int> status = CloseAndWait(pid, window);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << Diagnostics(pid);

  // On disk: the default lifetime is a year from the write, a given expiry
  // is that moment, all on the cookie domain.
  std::map<std::string, StoredCookie> stored = StoredCookies(sandbox_->cache_dir() + "/Cookies");
  ASSERT_EQ(stored.count("lasting"), 1u);
  EXPECT_GE(stored["lasting"].expires, started + kYear);
  EXPECT_LE(stored["lasting"].expires, written + kYear);
  ASSERT_EQ(stored.count("dated"), 1u);
  EXPECT_EQ(stored["dated"].expires, dated);
  EXPECT_EQ(stored["dated"].domain, ".school.test");
  for (const char* gone : {"expired", "Authorization", "userId", "parentId", "userToken"})
    EXPECT_EQ(stored.count(gone), 0u) << gone;
  // The session cookie is not in the engine's file but in ours, which only
  // the user may read.
  EXPECT_EQ(stored.count("session"), 0u);
  EXPECT_EQ(SavedSessionCookies(session_file), (Cookies{{"session", "s1"}}));
  struct stat st;
  ASSERT_EQ(stat(session_file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Second run on the same data folder: the lasting cookies and the session
  // cookie are read back, the cleared ones (the cleared session cookie among
  // them) stay gone.
  sandbox_->WriteConfig(PageConfig(read_url, "http://school.test/", "school.test"));
  pid = sandbox_->Start();
  window = WaitForWindowOf(pid);
  ASSERT_NE(window, 0u) << Diagnostics(pid);
  ASSERT_TRUE(WaitFor([&] { return PageReport(log, "restart").has_value(); }))
      << Diagnostics(pid);
  EXPECT_EQ(CookiesOf(PageReport(log, "restart")), kept);

  status = CloseAndWait(pid, window);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << Diagnostics(pid);
}

}  // namespace
