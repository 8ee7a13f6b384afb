// The main program when one of the engine's processes dies under it: the
// page's web process (the browser is replaced, then the start page's
// recovery route opens) and the network process (loads in flight fail, later
// ones work). The program itself runs on and ends normally.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "common/browser/crash_recovery.h"
#include "platform/process_list.h"
#include "platform/x11_windows.h"
#include "testing/support/loopback_http_server.h"
#include "tests/main_program/program_fixture.h"
#include "tests/main_program/program_runner.h"

namespace {

// The room page's query, with a space the recovery route must encode.
constexpr char kRoomPath[] = "/room?id=1&name=a%20b";

// The engine's processes that `parent` started under the file name `name`.
std::vector<pid_t> ChildProcesses(pid_t parent, const std::string& name) {
  std::vector<pid_t> children;
  const auto processes = platform::SnapshotProcesses();
  if (!processes) return children;
  for (const platform::ProcessEntry& p : *processes) {
    if (platform::FileNameOfPath(p.exe_path) == name && p.parent_pid == parent && p.state != 'Z')
      children.push_back(p.pid);
  }
  return children;
}

// Kills every `name` process of `parent`; false when there was none.
bool KillChildren(pid_t parent, const std::string& name) {
  const std::vector<pid_t> children = ChildProcesses(parent, name);
  for (pid_t child : children) ::kill(child, SIGKILL);
  return !children.empty();
}

// The school's pages on loopback. "/start" sends a first visit on to the
// room once it has loaded; opened with a route (a "#..." part) it stays.
// "/hold" answers only when the test lets it, so a request stays in flight.
class SchoolPages {
 public:
  SchoolPages() {
    server_.server().Get("/start", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(R"(<!DOCTYPE html><html><body>start<script>
addEventListener('load', function () {
  if (!location.hash) location.replace(')") +
                          kRoomPath + R"(');
});
</script></body></html>)",
                      "text/html");
    });
    server_.server().Get("/room", [this](const httplib::Request& req, httplib::Response& res) {
      Record("/room" + std::string(req.has_param("reloaded") ? "?reloaded" : ""));
      res.set_content(R"(<!DOCTYPE html><html><body>room<script>
if (location.search.indexOf('hold=1') >= 0) {
  fetch('/hold').catch(function () { location.replace('/room?reloaded=1'); });
}
</script></body></html>)",
                      "text/html");
    });
    server_.server().Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
      Record("/hold");
      std::unique_lock<std::mutex> lock(mutex_);
      // Bounded only so that a broken run cannot keep the server from stopping.
      released_.wait_for(lock, std::chrono::seconds(120), [this] { return released_flag_; });
      res.set_content("held", "text/plain");
    });
    server_.Start();
  }
  ~SchoolPages() { Release(); }

  std::string Url(const std::string& path) const { return server_.Url(path); }
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  int Count(const std::string& path) {
    int n = 0;
    for (const std::string& r : requests()) n += r == path;
    return n;
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released_flag_ = true;
    }
    released_.notify_all();
  }

 private:
  void Record(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(what);
  }

  std::mutex mutex_;
  std::condition_variable released_;
  bool released_flag_ = false;
  std::vector<std::string> requests_;
  // Last: it stops before what its handlers use goes.
  testing_support::LoopbackHttpServer server_;
};

std::string Config(const std::string& url) {
  return "{\"version\": \"1.0.0.7\", \"ChannelID\": \"ch9\", \"app\": \"zumova\", \"url\": \"" +
         url + "\", \"UpdateHost\": \"\"}";
}

// Runs under a file name of its own, as the page tests do: the main
// program's tests end every process of theirs when they find no window.
class EngineProcessTest : public ProgramTest {
 protected:
  EngineProcessTest() : ProgramTest("zumova-engine") {}

  // Every page that finished loading in the program, in order.
  std::vector<std::string> LoadedPages(pid_t pid) {
    std::vector<std::string> pages;
    std::istringstream lines(sandbox_->OutputOf(pid));
    const std::string mark = "onLoadEnd ";
    for (std::string line; std::getline(lines, line);) {
      const size_t at = line.find(mark);
      if (at != std::string::npos) pages.push_back(line.substr(at + mark.size()));
    }
    return pages;
  }
  // Waits until `count` pages have loaded; fails at once when the program
  // ended meanwhile.
  ::testing::AssertionResult WaitForLoads(pid_t pid, size_t count) {
    std::optional<int> ended;
    WaitFor(
        [&] {
          int status = 0;
          if (::waitpid(pid, &status, WNOHANG) == pid) ended = status;
          return ended || LoadedPages(pid).size() >= count;
        },
        60000);
    if (ended) {
      return ::testing::AssertionFailure() << "the program ended, status " << *ended << "\n"
                                           << Diagnostics(pid);
    }
    if (LoadedPages(pid).size() < count) {
      return ::testing::AssertionFailure() << "no page " << count << "\n" << Diagnostics(pid);
    }
    return ::testing::AssertionSuccess();
  }
};

TEST_F(EngineProcessTest, KilledWebProcessReopensThePageTwiceThenTheRecoveryRoute) {
  SchoolPages pages;
  const std::string start = pages.Url("/start");
  const std::string room = pages.Url(kRoomPath);
  sandbox_->WriteConfig(Config(start));
  const pid_t pid = sandbox_->Start();
  const platform::X11WindowId window = WaitForWindowOf(pid);
  ASSERT_NE(window, 0u) << Diagnostics(pid);
  ASSERT_TRUE(WaitForLoads(pid, 2));

  const std::vector<std::string> expected = {start, room, room, room,
                                             BuildRecoveryUrl(start, room)};
  for (size_t kill = 1; kill <= 3; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    ASSERT_TRUE(KillChildren(pid, "WebKitWebProcess")) << Diagnostics(pid);
    ASSERT_TRUE(WaitForLoads(pid, 2 + kill));
    // The browser is replaced inside the same window.
    EXPECT_EQ(platform::FindTopLevelWindowByTitle(title_), window);
  }
  EXPECT_EQ(LoadedPages(pid), expected);

  const std::optional<int> status = CloseAndWait(pid, window);
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << Diagnostics(pid);
}

TEST_F(EngineProcessTest, KilledNetworkProcessFailsTheLoadInFlightAndTheNextOneWorks) {
  SchoolPages pages;
  sandbox_->WriteConfig(Config(pages.Url("/room?hold=1")));
  const pid_t pid = sandbox_->Start();
  const platform::X11WindowId window = WaitForWindowOf(pid);
  ASSERT_NE(window, 0u) << Diagnostics(pid);
  // The page's request is in flight in the network process.
  ASSERT_TRUE(WaitFor([&] { return pages.Count("/hold") == 1; }, 60000)) << Diagnostics(pid);

  ASSERT_TRUE(KillChildren(pid, "WebKitNetworkProcess")) << Diagnostics(pid);
  // The page saw its request fail and loaded itself again.
  ASSERT_TRUE(WaitFor([&] { return pages.Count("/room?reloaded") == 1; }, 60000))
      << Diagnostics(pid);
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::vector<std::string> loaded = LoadedPages(pid);
        return !loaded.empty() && loaded.back() == pages.Url("/room?reloaded=1");
      },
      60000))
      << Diagnostics(pid);
  EXPECT_EQ(platform::FindTopLevelWindowByTitle(title_), window);

  pages.Release();
  const std::optional<int> status = CloseAndWait(pid, window);
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << Diagnostics(pid);
}

}  // namespace
