// The page's cookies through the bridge, on the engine's cookie store on disk:
// expiry, clearing the login cookies, and reading them after a restart, the
// session cookies included, also when the engine's network process or the
// program itself was killed, or something else took the session cookie
// file's name.

#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
// Before the X11 headers of the fixture, whose macros clash with its names.
#include <httplib.h>
#include <json/json.h>

#include "platform/process_list.h"
#include "testing/support/loopback_http_server.h"
#include "testing/support/whole_file.h"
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
  for (const Json::Value& cookie : list)
    cookies[cookie["name"].asString()] = cookie["value"].asString();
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
  ASSERT_TRUE(WaitFor([&] { return PageReport(log, "before").has_value(); })) << Diagnostics(pid);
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
  })) << "saved: "
      << (SavedSessionCookies(session_file) ? "a list" : "nothing");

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
  ASSERT_TRUE(WaitFor([&] { return PageReport(log, "restart").has_value(); })) << Diagnostics(pid);
  EXPECT_EQ(CookiesOf(PageReport(log, "restart")), kept);

  status = CloseAndWait(pid, window);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << Diagnostics(pid);
}

// A session cookie file's text with one cookie of the school's domain.
std::string SessionCookieText(const std::string& name, const std::string& value) {
  return R"([{"name":")" + name + R"(","value":")" + value +
         R"(","domain":".school.test","path":"/","secure":false,"httponly":false,)"
         R"("samesite":"Lax"}])";
}

// The engine's network processes that `parent` started.
std::vector<platform::ProcessEntry> NetworkProcessesOf(pid_t parent) {
  std::vector<platform::ProcessEntry> found;
  for (platform::ProcessEntry& p :
       platform::SnapshotProcesses().value_or(std::vector<platform::ProcessEntry>())) {
    if (p.parent_pid == parent && platform::FileNameOfPath(p.exe_path) == "WebKitNetworkProcess")
      found.push_back(std::move(p));
  }
  return found;
}

// Whether the process of the entry has ended (a zombie counts: its parent,
// once the program is gone, may never reap it).
bool Ended(const platform::ProcessEntry& process) {
  for (const platform::ProcessEntry& p :
       platform::SnapshotProcesses().value_or(std::vector<platform::ProcessEntry>())) {
    if (p.pid == process.pid && p.start_time == process.start_time)
      return p.state == 'Z' || p.state == 'X';
  }
  return true;
}

// "/hold" answers only once released: a request the engine's network process
// has in flight, which fails when that process dies.
class HoldServer {
 public:
  HoldServer() {
    server_.server().Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock<std::mutex> lock(mutex_);
      ++requests_;
      // Bounded only so that a broken run cannot keep the server from stopping.
      released_.wait_for(lock, std::chrono::seconds(120), [this] { return released_flag_; });
      res.set_header("Access-Control-Allow-Origin", "*");
      res.set_content("held", "text/plain");
    });
    server_.Start();
  }
  ~HoldServer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released_flag_ = true;
    }
    released_.notify_all();
  }
  std::string Url() const { return server_.Url("/hold"); }
  int requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool released_flag_ = false;
  int requests_ = 0;
  // Last: it stops before what its handler uses goes.
  testing_support::LoopbackHttpServer server_;
};

// The engine starts a new network process without the session cookies of the
// one that died; the program puts them back and never saves the emptied jar.
// A logout after that is saved as one. The program is killed at the end, so
// the file alone carries the cookies to the restart.
TEST_F(CookiePageTest, AKilledNetworkProcessKeepsTheLoginAndALaterLogoutStaysSaved) {
  HoldServer hold;
  const std::string render = sandbox_->UsePrivateRenderFolder();
  const std::string page =
      InstallPage(render, "session_cookies_crash.html", {{"HOLD", hold.Url()}});
  const std::string read_url = InstallPage(render, "cookies_read.html");
  const std::string log = sandbox_->cache_dir() + "/debug.log";
  const std::string session_file = sandbox_->cache_dir() + "/SessionCookies";

  // Every look at the file, from the first one with the login, must find it.
  bool had_login = false;
  bool lost_login = false;
  auto saved = [&] {
    const Cookies cookies = SavedSessionCookies(session_file).value_or(Cookies());
    if (cookies.count("session")) had_login = true;
    if (had_login && !cookies.count("session")) lost_login = true;
    return cookies;
  };

  sandbox_->WriteConfig(PageConfig(page, "http://school.test/", "school.test"));
  pid_t pid = sandbox_->Start();
  platform::X11WindowId window = WaitForWindowOf(pid);
  ASSERT_NE(window, 0u) << Diagnostics(pid);
  ASSERT_TRUE(WaitFor(
      [&] {
        const Cookies cookies = saved();
        return hold.requests() == 1 && cookies.count("userToken") && cookies.count("tick");
      },
      60000))
      << ::testing::PrintToString(saved()) << Diagnostics(pid);

  const std::vector<platform::ProcessEntry> network = NetworkProcessesOf(pid);
  ASSERT_FALSE(network.empty()) << Diagnostics(pid);
  for (const platform::ProcessEntry& p : network) ASSERT_EQ(::kill(p.pid, SIGKILL), 0);
  ASSERT_TRUE(WaitFor(
      [&] {
        saved();
        return PageReport(log, "cleared").has_value();
      },
      60000))
      << Diagnostics(pid);
  const int crashed_at = std::stoi(PageReport(log, "crashed").value_or("0"));
  // The ticks after the crash reach the file, the cleared login leaves it.
  ASSERT_TRUE(WaitFor(
      [&] {
        const Cookies cookies = saved();
        return cookies.count("session") && !cookies.count("userToken") && cookies.count("tick") &&
               std::stoi(cookies.at("tick")) > crashed_at + 10;
      },
      60000))
      << ::testing::PrintToString(saved()) << Diagnostics(pid);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  ASSERT_TRUE(WaitForExit(pid).has_value());
  EXPECT_FALSE(lost_login);

  sandbox_->WriteConfig(PageConfig(read_url, "http://school.test/", "school.test"));
  pid = sandbox_->Start();
  window = WaitForWindowOf(pid);
  ASSERT_NE(window, 0u) << Diagnostics(pid);
  ASSERT_TRUE(WaitFor([&] { return PageReport(log, "restart").has_value(); })) << Diagnostics(pid);
  const std::optional<Cookies> restored = CookiesOf(PageReport(log, "restart"));
  ASSERT_TRUE(restored.has_value());
  EXPECT_EQ(restored->count("session") ? restored->at("session") : "", "s1");
  EXPECT_EQ(restored->count("userToken"), 0u);
  EXPECT_EQ(restored->count("tick"), 1u);
  const std::optional<int> status = CloseAndWait(pid, window);
  ASSERT_TRUE(status.has_value());
}

// The engine's network processes of `parent` that have not begun to end.
std::vector<platform::ProcessEntry> LiveNetworkProcessesOf(pid_t parent) {
  std::vector<platform::ProcessEntry> live;
  for (platform::ProcessEntry& p : NetworkProcessesOf(parent)) {
    if (!platform::ProcessEnding(p)) live.push_back(std::move(p));
  }
  return live;
}

// How many lines of the log file hold `text`.
int LogLines(const std::string& log_file, const std::string& text) {
  std::ifstream in(log_file);
  int count = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find(text) != std::string::npos) ++count;
  }
  return count;
}

struct KillsCase {
  const char* name;
  // How often the page changes a cookie; 0: never after the login.
  int tick_ms;
  // Each new network process is killed as soon as the program has found it
  // and begins to put the cookies back; otherwise a kill 1.5 s after the
  // last, once they are back. (Not sooner: a process killed before it has
  // told the engine it runs takes the engine down with it.)
  bool at_once;
};

class NetworkProcessKillsTest : public CookiePageTest,
                                public ::testing::WithParamInterface<KillsCase> {};

// The engine's network process killed again and again: the saved login is
// never lost from the file, each new process gets it back, and a restart of
// the program (killed itself at the end, so the file alone carries it) has
// it.
TEST_P(NetworkProcessKillsTest, TheSavedLoginOutlivesEveryKill) {
  constexpr int kKills = 6;
  constexpr auto kSpacing = std::chrono::milliseconds(1500);
  const KillsCase& c = GetParam();
  const std::string render = sandbox_->UsePrivateRenderFolder();
  const std::string page =
      InstallPage(render, "session_cookies_kills.html", {{"TICK_MS", std::to_string(c.tick_ms)}});
  const std::string read_url = InstallPage(render, "cookies_read.html");
  const std::string log = sandbox_->cache_dir() + "/debug.log";
  const std::string session_file = sandbox_->cache_dir() + "/SessionCookies";
  const std::string back = "session cookies are back in the engine's new network process";
  const std::string found = "session cookies go back into the engine's network process";

  // Every look at the file from the first one with the login must find it.
  int kills = 0;
  std::optional<int> lost_after_kill;
  auto saved = [&] {
    const Cookies cookies = SavedSessionCookies(session_file).value_or(Cookies());
    const bool login = cookies.count("session") && cookies.at("session") == "s1";
    if (!login && !lost_after_kill) lost_after_kill = kills;
    return cookies;
  };
  auto file_note = [&] {
    return lost_after_kill
               ? "the login left the file after kill " + std::to_string(*lost_after_kill)
               : std::string("the file kept the login");
  };

  sandbox_->WriteConfig(PageConfig(page, "http://school.test/", "school.test"));
  pid_t pid = sandbox_->Start();
  platform::X11WindowId window = WaitForWindowOf(pid);
  ASSERT_NE(window, 0u) << Diagnostics(pid);
  ASSERT_TRUE(WaitFor(
      [&] {
        return PageReport(log, "login").has_value() &&
               SavedSessionCookies(session_file).value_or(Cookies()).count("session");
      },
      60000))
      << Diagnostics(pid);
  saved();

  for (kills = 1; kills <= kKills; ++kills) {
    SCOPED_TRACE("kill " + std::to_string(kills));
    std::vector<platform::ProcessEntry> network;
    ASSERT_TRUE(WaitFor(
        [&] {
          saved();
          network = LiveNetworkProcessesOf(pid);
          return !network.empty() && (!c.at_once || LogLines(log, found) >= kills);
        },
        60000))
        << file_note() << Diagnostics(pid);
    const int back_before = LogLines(log, back);
    const auto killed_at = std::chrono::steady_clock::now();
    for (const platform::ProcessEntry& p : network) ASSERT_TRUE(platform::TerminateProcess(p));
    if (c.at_once && kills < kKills) continue;
    // A new network process runs and the login is back in it.
    ASSERT_TRUE(WaitFor(
        [&] {
          saved();
          for (const platform::ProcessEntry& p : network) {
            if (!Ended(p)) return false;
          }
          return !LiveNetworkProcessesOf(pid).empty() && LogLines(log, back) > back_before;
        },
        60000))
        << file_note() << Diagnostics(pid);
    // The kills' pace: the file is watched in the meantime.
    WaitFor([&] {
      saved();
      return std::chrono::steady_clock::now() - killed_at >= kSpacing;
    });
  }
  --kills;
  EXPECT_FALSE(lost_after_kill.has_value()) << file_note();
  if (c.tick_ms > 0) {
    // Changes made after the last kill still reach the file.
    const int ticked = std::stoi(PageReport(log, "tick").value_or("0"));
    EXPECT_TRUE(WaitFor(
        [&] {
          const Cookies cookies = saved();
          return cookies.count("tick") && std::stoi(cookies.at("tick")) > ticked + 5;
        },
        60000))
        << ::testing::PrintToString(saved()) << Diagnostics(pid);
  }
  saved();
  EXPECT_FALSE(lost_after_kill.has_value()) << file_note();

  const std::vector<platform::ProcessEntry> network = NetworkProcessesOf(pid);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  ASSERT_TRUE(WaitForExit(pid).has_value());
  for (const platform::ProcessEntry& p : network) ASSERT_TRUE(WaitFor([&] { return Ended(p); }));
  sandbox_->WriteConfig(PageConfig(read_url, "http://school.test/", "school.test"));
  pid = sandbox_->Start();
  window = WaitForWindowOf(pid);
  ASSERT_NE(window, 0u) << Diagnostics(pid);
  ASSERT_TRUE(WaitFor([&] { return PageReport(log, "restart").has_value(); })) << Diagnostics(pid);
  const std::optional<Cookies> restored = CookiesOf(PageReport(log, "restart"));
  ASSERT_TRUE(restored.has_value());
  EXPECT_EQ(restored->count("session") ? restored->at("session") : "", "s1");
  ASSERT_TRUE(CloseAndWait(pid, window).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Pages, NetworkProcessKillsTest,
    ::testing::Values(KillsCase{"ACookieChangingEvery200Ms", 200, false},
                      KillsCase{"AnIdlePage", 0, false},
                      KillsCase{"EachNewProcessKilledWhileTheCookiesGoBack", 200, true}),
    [](const ::testing::TestParamInfo<KillsCase>& info) { return std::string(info.param.name); });

// A stand-in of the school's site that sets and deletes the session cookie
// "srv" itself. "/school?round=N" is the school's page of round N: the
// server notes the Cookie header it came with and answers with the round's
// Set-Cookie. "/probe?round=N" notes the Cookie header of a page's request
// made while round N's page opens. "/hold?round=N" answers only once a later
// round's page was asked for: a request in flight in the network process
// until it dies.
class SchoolServer {
 public:
  explicit SchoolServer(std::map<int, std::string> set_cookie)
      : set_cookie_(std::move(set_cookie)) {
    server_.server().Get("/school", [this](const httplib::Request& req, httplib::Response& res) {
      const int round = std::atoi(req.get_param_value("round").c_str());
      {
        std::lock_guard<std::mutex> lock(mutex_);
        cookies_[round] = req.get_header_value("Cookie");
        if (round > round_) round_ = round;
        auto found = set_cookie_.find(round);
        if (found != set_cookie_.end()) res.set_header("Set-Cookie", found->second);
        answered_[round] = std::chrono::steady_clock::now();
      }
      released_.notify_all();
      res.set_content(page_, "text/html");
    });
    server_.server().Get("/probe", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      probes_[std::atoi(req.get_param_value("round").c_str())] = req.get_header_value("Cookie");
      res.set_content("probe", "text/plain");
    });
    server_.server().Get("/hold", [this](const httplib::Request& req, httplib::Response& res) {
      const int round = std::atoi(req.get_param_value("round").c_str());
      std::unique_lock<std::mutex> lock(mutex_);
      held_.insert(round);
      // Bounded only so that a broken run cannot keep the server from stopping.
      released_.wait_for(lock, std::chrono::seconds(120),
                         [this, round] { return stopping_ || round_ > round; });
      res.set_content("held", "text/plain");
    });
  }
  ~SchoolServer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    released_.notify_all();
  }
  bool Start(const std::string& page) {
    page_ = page;
    return server_.Start();
  }
  std::string Url(int round) const { return server_.Url("/school?round=" + std::to_string(round)); }
  std::string Origin() const { return server_.Origin(); }
  // The Cookie header the page of `round` was asked for with; nothing
  // before it was.
  std::optional<std::string> CookiesOf(int round) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = cookies_.find(round);
    return found == cookies_.end() ? std::nullopt : std::optional<std::string>(found->second);
  }
  // The Cookie header of the request made while it opened.
  std::optional<std::string> ProbeCookiesOf(int round) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = probes_.find(round);
    return found == probes_.end() ? std::nullopt : std::optional<std::string>(found->second);
  }
  std::optional<std::chrono::steady_clock::time_point> AnsweredAt(int round) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = answered_.find(round);
    return found == answered_.end()
               ? std::nullopt
               : std::optional<std::chrono::steady_clock::time_point>(found->second);
  }
  bool Holding(int round) {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_.count(round) > 0;
  }

 private:
  const std::map<int, std::string> set_cookie_;
  std::string page_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool stopping_ = false;
  int round_ = 0;
  std::map<int, std::string> cookies_;
  std::map<int, std::string> probes_;
  std::map<int, std::chrono::steady_clock::time_point> answered_;
  std::set<int> held_;
  // Last: it stops before what its handlers use goes.
  testing_support::LoopbackHttpServer server_{"127.0.0.1"};
};

// The value of cookie `name` in a Cookie header, or nothing.
std::optional<std::string> CookieValue(const std::string& header, const std::string& name) {
  size_t at = 0;
  while (at < header.size()) {
    const size_t end = std::min(header.find(';', at), header.size());
    std::string pair = header.substr(at, end - at);
    pair.erase(0, pair.find_first_not_of(' '));
    const size_t equals = pair.find('=');
    if (equals != std::string::npos && pair.substr(0, equals) == name)
      return pair.substr(equals + 1);
    at = end + 1;
  }
  return std::nullopt;
}

// The school's server logs in (srv=s1) and the network process is killed.
// From then on each page of the school is opened right after a kill, while
// the program puts the session cookies back into the engine's new network
// process: a request the page makes at once and the page itself go out with
// the session as it was. On one such page the server changes the session in
// its answer (a rotation to s2, later a logout), or a script of the page
// does (s3); 300 ms later the network process is killed again. The change
// is what the next page goes out with and what the file holds: the keeper
// never puts back the value that was replaced or deleted. A restart of the
// program (killed, so the file alone carries the cookies) has it too.
TEST_F(CookiePageTest, ASessionChangedAfterAKillOutlivesTheNextKill) {
  constexpr auto kNextKillAfter = std::chrono::milliseconds(300);
  const std::string render = sandbox_->UsePrivateRenderFolder();
  // The restarted program's first kill takes the engine's change reports
  // away again before the script of round 5 writes.
  InstallPage(render, "session_cookies_server.html", {{"WRITE_ROUND", "5"}, {"WRITE_VALUE", "s3"}});
  SchoolServer school(
      {{1, "srv=s1; Path=/"}, {2, "srv=s2; Path=/"}, {6, "srv=; Path=/; Max-Age=0"}});
  ASSERT_TRUE(
      school.Start(testing_support::ReadWholeFile(render + "/session_cookies_server.html")));
  const std::string session_file = sandbox_->cache_dir() + "/SessionCookies";
  const std::string log = sandbox_->cache_dir() + "/debug.log";
  auto saved_srv = [&]() -> std::optional<std::string> {
    const Cookies saved = SavedSessionCookies(session_file).value_or(Cookies());
    return saved.count("srv") ? std::optional<std::string>(saved.at("srv")) : std::nullopt;
  };
  pid_t pid = 0;
  platform::X11WindowId window = 0;
  auto start_at = [&](int round) {
    sandbox_->WriteConfig(PageConfig(school.Url(round), school.Origin() + "/", "127.0.0.1"));
    pid = sandbox_->Start();
    window = WaitForWindowOf(pid);
    return window != 0;
  };
  // Kills the network process while the page of `round` waits on it.
  auto kill_network_at = [&](int round) {
    EXPECT_TRUE(WaitFor([&] { return school.Holding(round); }, 60000)) << Diagnostics(pid);
    std::vector<platform::ProcessEntry> network = LiveNetworkProcessesOf(pid);
    for (const platform::ProcessEntry& p : network) EXPECT_TRUE(platform::TerminateProcess(p));
    return !network.empty();
  };
  // What the request made at once and the page of `round` went out with.
  auto expect_sent = [&](int round, const std::optional<std::string>& srv) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(WaitFor([&] { return school.Holding(round); }, 60000)) << Diagnostics(pid);
    EXPECT_EQ(CookieValue(school.ProbeCookiesOf(round).value_or(""), "srv"), srv)
        << school.ProbeCookiesOf(round).value_or("(no request)");
    EXPECT_EQ(CookieValue(school.CookiesOf(round).value_or(""), "srv"), srv)
        << school.CookiesOf(round).value_or("");
  };
  auto expect_saved = [&](const std::optional<std::string>& srv) {
    EXPECT_TRUE(WaitFor([&] { return saved_srv() == srv; })) << saved_srv().value_or("(none)");
  };
  auto kill_program = [&] {
    const std::vector<platform::ProcessEntry> network = NetworkProcessesOf(pid);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(WaitForExit(pid).has_value());
    for (const platform::ProcessEntry& p : network) ASSERT_TRUE(WaitFor([&] { return Ended(p); }));
  };

  ASSERT_TRUE(start_at(1)) << Diagnostics(pid);
  // Logged in, and the keeper has it: the engine reports changes until its
  // network process first ends.
  ASSERT_TRUE(WaitFor([&] { return school.Holding(1) && saved_srv() == "s1"; }, 60000))
      << Diagnostics(pid);
  ASSERT_TRUE(kill_network_at(1));
  // The server rotates the session in its answer to the page of round 2.
  expect_sent(2, "s1");
  std::this_thread::sleep_until(*school.AnsweredAt(2) + kNextKillAfter);
  ASSERT_TRUE(kill_network_at(2));
  expect_sent(3, "s2");
  expect_saved("s2");

  kill_program();
  ASSERT_TRUE(start_at(4)) << Diagnostics(pid);
  ASSERT_TRUE(WaitFor([&] { return school.CookiesOf(4).has_value(); }, 60000)) << Diagnostics(pid);
  EXPECT_EQ(CookieValue(*school.CookiesOf(4), "srv"), "s2") << *school.CookiesOf(4);
  ASSERT_TRUE(kill_network_at(4));
  // A script of the page of round 5 changes the session.
  expect_sent(5, "s2");
  ASSERT_TRUE(WaitFor([&] { return PageReport(log, "wrote").has_value(); })) << Diagnostics(pid);
  std::this_thread::sleep_for(kNextKillAfter);
  ASSERT_TRUE(kill_network_at(5));
  // The server logs out in its answer to the page of round 6.
  expect_sent(6, "s3");
  expect_saved(std::nullopt);
  std::this_thread::sleep_until(*school.AnsweredAt(6) + kNextKillAfter);
  ASSERT_TRUE(kill_network_at(6));
  expect_sent(7, std::nullopt);
  expect_saved(std::nullopt);

  kill_program();
  ASSERT_TRUE(start_at(100)) << Diagnostics(pid);
  ASSERT_TRUE(WaitFor([&] { return school.CookiesOf(100).has_value(); }, 60000))
      << Diagnostics(pid);
  EXPECT_EQ(CookieValue(*school.CookiesOf(100), "srv"), std::nullopt) << *school.CookiesOf(100);
  ASSERT_TRUE(CloseAndWait(pid, window).has_value());
}

// A value of the flip page, "<run>-<step>", ordered by run, then step.
std::pair<int, int> FlipOrder(const std::string& value) {
  const size_t dash = value.find('-');
  if (dash == std::string::npos) return {0, 0};
  return {std::stoi(value.substr(0, dash)), std::stoi(value.substr(dash + 1))};
}

// What a start must find after a kill: the newer of the value in the session
// cookie file and the one in the engine's file, as both were left.
std::optional<std::string> NewestStored(const std::string& cache_dir) {
  std::optional<std::string> newest;
  const std::optional<Cookies> session = SavedSessionCookies(cache_dir + "/SessionCookies");
  if (session && session->count("userToken")) newest = session->at("userToken");
  std::map<std::string, StoredCookie> stored = StoredCookies(cache_dir + "/Cookies");
  if (stored.count("userToken") && stored["userToken"].expires > std::time(nullptr) &&
      (!newest || FlipOrder(stored["userToken"].value) > FlipOrder(*newest))) {
    newest = stored["userToken"].value;
  }
  return newest;
}

// The engine writes its file at once and the program its session cookie file
// a moment later: killed between the two, a start must not let the older
// session value replace the engine's newer dated one. Kills land after a
// random number of flips; a temporary file left with an old login is removed.
TEST_F(CookiePageTest, ASessionDatedFlipKilledAtRandomMomentsNeverComesBackOlder) {
  constexpr int kKills = 12;
  const unsigned seed = static_cast<unsigned>(std::time(nullptr));
  std::mt19937 random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  const std::string render = sandbox_->UsePrivateRenderFolder();
  const std::string log = sandbox_->cache_dir() + "/debug.log";
  const long long dated = static_cast<long long>(std::time(nullptr)) + 40 * 86400;
  const std::string leftover = sandbox_->cache_dir() + "/SessionCookies.Ab12Zq";

  std::optional<std::string> expected;
  int older_engine_value_beside = 0;
  for (int run = 1; run <= kKills + 1; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const std::string page =
        InstallPage(render, "session_cookies_flip.html",
                    {{"RUN", std::to_string(run)}, {"DATED", std::to_string(dated)}});
    sandbox_->WriteConfig(PageConfig(page, "http://school.test/", "school.test"));
    const bool last = run == kKills + 1;
    if (last) {
      std::ofstream(leftover) << SessionCookieText("userToken", "0-1");
    }
    const pid_t pid = sandbox_->Start();
    const platform::X11WindowId window = WaitForWindowOf(pid);
    ASSERT_NE(window, 0u) << Diagnostics(pid);
    const std::string start_key = "start" + std::to_string(run);
    ASSERT_TRUE(WaitFor([&] { return PageReport(log, start_key).has_value(); }))
        << Diagnostics(pid);
    const std::optional<Cookies> found = CookiesOf(PageReport(log, start_key));
    ASSERT_TRUE(found.has_value());
    const std::optional<std::string> token =
        found->count("userToken") ? std::optional<std::string>(found->at("userToken"))
                                  : std::nullopt;
    EXPECT_EQ(token.value_or("(none)"), expected.value_or("(none)"));
    if (last) {
      EXPECT_FALSE(std::ifstream(leftover).good());
      ASSERT_TRUE(CloseAndWait(pid, window).has_value());
      break;
    }

    const int flips = std::uniform_int_distribution<int>(2, 30)(random);
    const std::string flip_key = "flip" + std::to_string(run);
    ASSERT_TRUE(WaitFor([&] {
      const std::optional<std::string> step = PageReport(log, flip_key);
      return step && std::stoi(*step) >= flips;
    })) << Diagnostics(pid);
    const std::vector<platform::ProcessEntry> network = NetworkProcessesOf(pid);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(WaitForExit(pid).has_value());
    // The network process saves what reached it before it ends.
    for (const platform::ProcessEntry& p : network) ASSERT_TRUE(WaitFor([&] { return Ended(p); }));
    expected = NewestStored(sandbox_->cache_dir());
    const std::optional<Cookies> session =
        SavedSessionCookies(sandbox_->cache_dir() + "/SessionCookies");
    if (expected && session && session->count("userToken") &&
        session->at("userToken") != *expected) {
      ++older_engine_value_beside;
    }
  }
  // How often a kill left an older session value beside a newer dated one:
  // the case the start must decide.
  std::cout << "kills with an older saved session value: " << older_engine_value_beside << " of "
            << kKills << std::endl;
}

// Something else under the session cookie file's name: a FIFO must not hold
// up the start, a link is not followed to what it names, and the program's
// save at its end puts a file of its own in the name's place.
TEST_F(CookiePageTest, AFifoOrALinkInPlaceOfTheSessionCookieFileIsPassedOver) {
  const std::string render = sandbox_->UsePrivateRenderFolder();
  const std::string read_url = InstallPage(render, "cookies_read.html");
  const std::string cache = sandbox_->cache_dir();
  const std::string log = cache + "/debug.log";
  const std::string file = cache + "/SessionCookies";
  const std::string elsewhere = sandbox_->root() + "/elsewhere";
  const std::string elsewhere_text = SessionCookieText("userToken", "linked");
  std::ofstream(elsewhere) << elsewhere_text;
  std::filesystem::create_directories(cache);
  sandbox_->WriteConfig(PageConfig(read_url, "http://school.test/", "school.test"));

  struct Case {
    const char* what;
    bool fifo;
  } cases[] = {{"FIFO", true}, {"link", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(file);
    std::filesystem::remove(log);
    ASSERT_EQ(c.fifo ? mkfifo(file.c_str(), 0600) : symlink(elsewhere.c_str(), file.c_str()), 0);
    const pid_t pid = sandbox_->Start();
    const platform::X11WindowId window = WaitForWindowOf(pid);
    ASSERT_NE(window, 0u) << Diagnostics(pid);
    ASSERT_TRUE(WaitFor([&] { return PageReport(log, "restart").has_value(); }))
        << Diagnostics(pid);
    EXPECT_EQ(CookiesOf(PageReport(log, "restart")), Cookies());
    const std::optional<int> status = CloseAndWait(pid, window);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << Diagnostics(pid);

    struct stat st;
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    std::ifstream in(elsewhere);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              elsewhere_text);
  }
}

}  // namespace
