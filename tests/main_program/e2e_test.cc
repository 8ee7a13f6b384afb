// The main program as the user runs it, on a private Xvfb server (1920x1040,
// no window manager) with loopback stand-ins for the school's services.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>

#include "common/util/analytics/tests/loopback_collector.h"
#include "platform/app_window.h"
#include "platform/x11_windows.h"
#include "testing/support/loopback_http_server.h"
#include "testing/support/loopback_port.h"
#include "tests/main_program/program_fixture.h"
#include "tests/main_program/program_runner.h"

namespace {

namespace fs = std::filesystem;

// A loopback web server: the cloud-configuration service and a page whose
// requests are recorded.
class LoopbackServices {
 public:
  // Both handlers run on the server's threads while the test reads from its own, so each record is
  // appended under mutex_. The reply is set after the lock is released, so the lock covers only
  // the appends.
  LoopbackServices() {
    server_.server().Get("/api/public/cloud/config/prefix", [this](const httplib::Request& req,
                                                                   httplib::Response& res) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // The whole query of each request is kept, in arrival order, as httplib's multimap of
        // parameters. A key sent twice therefore shows up as a count of 2, which the first test
        // checks against.
        cloud_queries_.push_back(req.params);
        cloud_user_agents_.push_back(req.get_header_value("User-Agent"));
      }
      // The data field is a string that itself holds JSON, not a nested object.
      res.set_content(R"({"code":0,"message":"","data":"{\"enable_sc\":\"true\"}"})",
                      "application/json");
    });
    server_.server().Get("/page", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        user_agents_.push_back(req.get_header_value("User-Agent"));
      }
      res.set_content("<html><body>page</body></html>", "text/html");
    });
    server_.Start();
  }
  // Only the origin, with no path. The tests pass it as the config's UpdateHost, where the cloud
  // queries then arrive, and also prefix it to "/page".
  std::string host() const { return server_.Origin(); }
  // Each getter copies its vector under the lock, so callers can iterate the copy while handlers
  // keep appending.
  std::vector<std::multimap<std::string, std::string>> cloud_queries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return cloud_queries_;
  }
  std::vector<std::string> user_agents() {
    std::lock_guard<std::mutex> lock(mutex_);
    return user_agents_;
  }
  std::vector<std::string> cloud_user_agents() {
    std::lock_guard<std::mutex> lock(mutex_);
    return cloud_user_agents_;
  }

 private:
  // Guards all three vectors below.
  std::mutex mutex_;
  std::vector<std::multimap<std::string, std::string>> cloud_queries_;
  std::vector<std::string> user_agents_;
  std::vector<std::string> cloud_user_agents_;
  // Last: it stops before what its handlers use goes.
  testing_support::LoopbackHttpServer server_;
};

// Builds config.json text by pasting the values in unescaped, so they must hold no quote or
// backslash. For example, Config("web") yields an empty UpdateHost and remoteDebugPort 0.
std::string Config(const std::string& url, const std::string& update_host = "",
                   int remote_debug_port = 0) {
  return "{\"version\": \"1.0.0.7\", \"ChannelID\": \"ch9\", \"app\": \"zumova\", \"url\": \"" +
         url + "\", \"UpdateHost\": \"" + update_host +
         "\", \"remoteDebugPort\": " + std::to_string(remote_debug_port) + "}";
}

// True when any HTTP response comes back for "/" within the 2-second connect timeout, whatever its
// status. False when the connection is refused or times out.
bool Answers(int port) {
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(2);
  return static_cast<bool>(client.Get("/"));
}

class MainProgramTest : public ProgramTest {
 protected:
  // Counts only the root's direct children whose title equals the fixture's title_. With no window
  // manager, top-level windows are not reparented, so that is where they sit.
  int CountWindowsTitled() {
    Window root_return, parent_return;
    Window* children = nullptr;
    unsigned int n = 0;
    XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent_return, &children, &n);
    int count = 0;
    for (unsigned int i = 0; i < n; ++i) {
      if (platform::WindowTitle(children[i]) == title_) ++count;
    }
    if (children) XFree(children);
    return count;
  }
};

TEST_F(MainProgramTest, OpensAtTheWorkAreaOnTheSamplePageAndClosesCleanly) {
  analytics_test::LoopbackCollector collector;
  LoopbackServices services;
  sandbox_->WriteConfig(Config("web", services.host()));
  sandbox_->SetEnv("ZUMOVA_ANALYTICS_URL", collector.url());

  const pid_t pid = sandbox_->Start();
  const platform::X11WindowId window = WaitForWindowOf(pid);
  ASSERT_NE(window, 0u) << sandbox_->OutputOf(pid);
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(display_, window, &attributes));
  // The screen is 1920x1040 with no window manager, so the work area is the whole screen and the
  // window must cover it exactly.
  EXPECT_EQ(attributes.x, 0);
  EXPECT_EQ(attributes.y, 0);
  EXPECT_EQ(attributes.width, 1920);
  EXPECT_EQ(attributes.height, 1040);
  // The url "web" is not a full URL, and the page expected to load is render/web/index.html in the
  // program's own folder.
  const std::string page = "onLoadEnd file://" + sandbox_->program_dir() + "/render/web/index.html";
  EXPECT_TRUE(WaitForOutput(pid, page)) << sandbox_->OutputOf(pid);

  // Both cloud entries are fetched once the browser exists.
  ASSERT_TRUE(WaitFor([&] { return services.cloud_queries().size() >= 2; }));
  std::vector<std::string> prefixes;
  for (const auto& query : services.cloud_queries()) {
    // Every query must carry each of these keys exactly once, which also makes the
    // find(...)->second lookups below valid.
    for (const char* key : {"keyPrefix", "uid", "tn", "vn", "app", "os", "vc", "ovn"}) {
      EXPECT_EQ(query.count(key), 1u) << key;
    }
    prefixes.push_back(query.find("keyPrefix")->second);
    EXPECT_EQ(query.find("tn")->second, "ch9");
    EXPECT_EQ(query.find("vn")->second, "1.0.0.7");
    EXPECT_EQ(query.find("app")->second, "zumova");
    // The reported os is "win32", whatever platform the test runs on.
    EXPECT_EQ(query.find("os")->second, "win32");
    EXPECT_EQ(query.find("vc")->second, std::to_string((1 << 24) + 7));
  }
  // Both fetches run at once, so the server may see them in either order.
  std::sort(prefixes.begin(), prefixes.end());
  EXPECT_EQ(prefixes, (std::vector<std::string>{"student_common", "student_veltrax"}));
  EXPECT_TRUE(WaitForOutput(pid, "cloud_config sync to render"));

  const std::optional<int> status = CloseAndWait(pid, window);
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;

  // Events may be split across several batches, so all batches are searched as one text. Only
  // presence is checked, not the order of start and end.
  std::string all_batches;
  for (const std::string& b : collector.batches()) all_batches += b;
  const size_t start = all_batches.find("app_start_onlineclassroom");
  const size_t end = all_batches.find("app_end_onlineclassroom");
  EXPECT_NE(start, std::string::npos);
  EXPECT_NE(end, std::string::npos) << "the last event is sent before the program ends";
  EXPECT_NE(all_batches.find("machine_info"), std::string::npos);

  // The lock went with the process: an immediate restart is the new instance.
  const pid_t again = sandbox_->Start();
  const platform::X11WindowId second_window = WaitForWindowOf(again);
  ASSERT_NE(second_window, 0u) << sandbox_->OutputOf(again);
  const std::optional<int> second_status = CloseAndWait(again, second_window);
  ASSERT_TRUE(second_status.has_value());
  EXPECT_TRUE(WIFEXITED(*second_status) && WEXITSTATUS(*second_status) == 0);
}

// The test's own display connection stands in for the outside client, and XSync makes sure the
// destroy request reaches the server before waiting.
TEST_F(MainProgramTest, WindowDestroyedFromOutsideEndsTheProgramAsACloseWould) {
  sandbox_->WriteConfig(Config("web"));
  const pid_t pid = sandbox_->Start();
  const platform::X11WindowId window = WaitForWindowOf(pid);
  ASSERT_NE(window, 0u) << sandbox_->OutputOf(pid);
  ASSERT_TRUE(WaitForOutput(pid, "onLoadEnd ")) << Diagnostics(pid);
  // As some desktop tools do: another X client destroys the window.
  XDestroyWindow(display_, window);
  XSync(display_, False);
  const std::optional<int> status = WaitForExit(pid);
  ASSERT_TRUE(status.has_value()) << "the program runs on without its window\n" << Diagnostics(pid);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << Diagnostics(pid);
  // Its lock went with it: the next start is the new instance.
  const pid_t again = sandbox_->Start();
  const platform::X11WindowId second = WaitForWindowOf(again);
  ASSERT_NE(second, 0u) << sandbox_->OutputOf(again);
  const std::optional<int> second_status = CloseAndWait(again, second);
  ASSERT_TRUE(second_status.has_value());
  EXPECT_TRUE(WIFEXITED(*second_status) && WEXITSTATUS(*second_status) == 0);
}

// Makes the display one monitor at `monitor` (a part of the screen) while
// it lives.
class ScopedMonitor {
 public:
  // If the server reports no monitor, or no output for the first one, name_ stays 0. Then ok() is
  // false and the destructor does nothing.
  ScopedMonitor(Display* display, const platform::WindowRect& monitor) : display_(display) {
    const Window root = DefaultRootWindow(display_);
    int count = 0;
    XRRMonitorInfo* current = XRRGetMonitors(display_, root, True, &count);
    if (!current || count < 1 || current[0].noutput < 1) {
      if (current) XRRFreeMonitors(current);
      return;
    }
    // One output slot is allocated; it is filled with the screen's first output below.
    XRRMonitorInfo* info = XRRAllocateMonitor(display_, 1);
    // With only_if_exists False the atom is created if needed. Its value is also what the
    // destructor deletes by.
    name_ = XInternAtom(display_, "ZUMOVA_TEST", False);
    info->name = name_;
    info->primary = True;
    info->x = monitor.x;
    info->y = monitor.y;
    info->width = monitor.width;
    info->height = monitor.height;
    // Physical size in millimetres, a quarter of the pixel size: 240x260 for the 960x1040 monitor
    // used below.
    info->mwidth = monitor.width / 4;
    info->mheight = monitor.height / 4;
    // Taking the screen's output, it replaces the monitor the output made.
    info->outputs[0] = current[0].outputs[0];
    XRRSetMonitor(display_, root, info);
    XSync(display_, False);
    // The monitor's settings have already gone to the server and been synced, so both local copies
    // can be freed here.
    XRRFreeMonitors(info);
    XRRFreeMonitors(current);
  }
  // Removes the added monitor by its name and syncs, so later tests see the display without it.
  ~ScopedMonitor() {
    if (!name_) return;
    XRRDeleteMonitor(display_, DefaultRootWindow(display_), name_);
    XSync(display_, False);
  }
  bool ok() const { return name_ != 0; }

 private:
  Display* display_;
  Atom name_ = 0;
};

TEST_F(MainProgramTest, FullScreenCoversTheMonitorUnderTheWindowAndLeavingRestoresIt) {
  // The monitor lies right of the desktop's origin.
  const platform::WindowRect monitor{960, 0, 960, 1040};
  ScopedMonitor scoped(display_, monitor);
  ASSERT_TRUE(scoped.ok());
  testing_support::LoopbackHttpServer server;
  server.server().Get("/full", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"(<!DOCTYPE html><html><body style="margin:0;height:100vh"><script>
document.body.onclick = function () {
  if (document.fullscreenElement) document.exitFullscreen();
  else document.documentElement.requestFullscreen();
};
</script></body></html>)",
                    "text/html");
  });
  ASSERT_TRUE(server.Start());
  sandbox_->WriteConfig(Config(server.Url("/full")));
  const pid_t pid = sandbox_->Start();
  const platform::X11WindowId window = WaitForWindowOf(pid);
  ASSERT_NE(window, 0u) << sandbox_->OutputOf(pid);
  ASSERT_TRUE(WaitForOutput(pid, "onLoadEnd " + server.Url("/full"))) << Diagnostics(pid);

  auto bounds = [&] {
    XWindowAttributes a{};
    // An empty rectangle on failure never equals the monitor, so the wait below keeps polling.
    if (!XGetWindowAttributes(display_, window, &a)) return platform::WindowRect{};
    return platform::WindowRect{a.x, a.y, a.width, a.height};
  };
  // A click is the user's gesture the page needs for full screen.
  auto click = [&] {
    const platform::WindowRect r = bounds();
    // With no window manager the window's x and y are root coordinates, so this moves the pointer
    // to the window's centre. Screen -1 means the pointer's current screen.
    XTestFakeMotionEvent(display_, -1, r.x + r.width / 2, r.y + r.height / 2, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
  };
  const platform::WindowRect before = bounds();
  // If the window already matched the monitor, the full-screen check would pass without any click.
  ASSERT_FALSE(before == monitor);
  click();
  EXPECT_TRUE(WaitFor([&] { return bounds() == monitor; }))
      << bounds().x << "," << bounds().y << " " << bounds().width << "x" << bounds().height
      << Diagnostics(pid);
  // bounds() is read again, so this click lands at the centre of the full-screen window,
  // (1440,520), and the page leaves full screen.
  click();
  EXPECT_TRUE(WaitFor([&] { return bounds() == before; })) << Diagnostics(pid);

  const std::optional<int> status = CloseAndWait(pid, window);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

TEST_F(MainProgramTest, SecondStartRaisesTheFirstAndEnds) {
  sandbox_->WriteConfig(Config("web"));
  const pid_t first = sandbox_->Start();
  const platform::X11WindowId window = WaitForWindowOf(first);
  ASSERT_NE(window, 0u) << sandbox_->OutputOf(first);
  // Focus elsewhere, so the raise is seen.
  XSetInputFocus(display_, PointerRoot, RevertToPointerRoot, CurrentTime);
  XSync(display_, False);

  const pid_t second = sandbox_->Start();
  const std::optional<int> status = WaitForExit(second);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  // The second start must not leave a window of its own behind.
  EXPECT_EQ(CountWindowsTitled(), 1);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  EXPECT_EQ(focus, window);
  // Signal 0 only probes whether the process still exists.
  EXPECT_EQ(::kill(first, 0), 0) << "the first instance runs on";

  const std::optional<int> first_status = CloseAndWait(first, window);
  ASSERT_TRUE(first_status.has_value());
  EXPECT_TRUE(WIFEXITED(*first_status) && WEXITSTATUS(*first_status) == 0);
}

TEST_F(MainProgramTest, AnInstanceWithoutWindowIsEndedAndReplaced) {
  // A program of the same file name in another folder holds the lock.
  const std::string other = sandbox_->root() + "/other";
  fs::create_directories(other);
  // The copy keeps the program's file name, "zumova", but sits in another folder.
  fs::copy_file(ZUMOVA_LOCK_HOLDER, other + "/zumova");
  const pid_t holder = sandbox_->Start(other + "/zumova");
  // Waits until the holder reports that it has the lock, so the real start below finds it taken.
  ASSERT_TRUE(WaitForOutput(holder, "locked"));

  sandbox_->WriteConfig(Config("web"));
  const pid_t pid = sandbox_->Start();
  const std::optional<int> holder_status = WaitForExit(holder);
  ASSERT_TRUE(holder_status.has_value()) << "the lock holder was not ended";
  // The holder ends by a signal, not by exiting on its own.
  EXPECT_TRUE(WIFSIGNALED(*holder_status));
  const platform::X11WindowId window = WaitForWindowOf(pid);
  ASSERT_NE(window, 0u) << sandbox_->OutputOf(pid);

  // The new instance holds the lock now: another start only raises it.
  const pid_t third = sandbox_->Start();
  const std::optional<int> third_status = WaitForExit(third);
  ASSERT_TRUE(third_status.has_value());
  EXPECT_TRUE(WIFEXITED(*third_status) && WEXITSTATUS(*third_status) == 0);
  EXPECT_EQ(::kill(pid, 0), 0);

  const std::optional<int> status = CloseAndWait(pid, window);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

TEST_F(MainProgramTest, UserAgentAndRemoteDebuggingPort) {
  LoopbackServices services;
  struct Case {
    int configured;
    int probed;  // the port that must answer or stay silent
    bool answers;
  } cases[] = {{testing_support::FreeLoopbackPort(), 0, true},
               {1000, 1000, false},
               {70000, 70000 - 65536, false}};
  for (Case& c : cases) {
    // Only the answering case is probed on its configured port; the placeholder 0 is replaced
    // here.
    if (c.answers) c.probed = c.configured;
    sandbox_->WriteConfig(Config(services.host() + "/page", services.host(), c.configured));
    // Counts are taken before the start, so waiting for them to grow and reading back() yields
    // this run's requests.
    const size_t seen = services.user_agents().size();
    const size_t cloud_seen = services.cloud_user_agents().size();
    const pid_t pid = sandbox_->Start();
    const platform::X11WindowId window = WaitForWindowOf(pid);
    ASSERT_NE(window, 0u) << sandbox_->OutputOf(pid);
    ASSERT_TRUE(WaitFor([&] { return services.user_agents().size() > seen; }));
    const std::string agent = services.user_agents().back();
    EXPECT_EQ(agent.rfind("Mozilla/5.0 (Windows NT ", 0), 0u) << agent;
    EXPECT_NE(agent.find("; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/63.0.3239.132 "
                         "Safari/537.36 Cef/3.0.0 ZUMOVA/1.0.0.7 PCStudent"),
              std::string::npos)
        << agent;
    // The program's own requests (the cloud configuration) carry it too.
    ASSERT_TRUE(WaitFor([&] { return services.cloud_user_agents().size() > cloud_seen; }));
    EXPECT_EQ(services.cloud_user_agents().back(), agent);
    // Probed while the program still runs, before it is closed below.
    EXPECT_EQ(Answers(c.probed), c.answers) << "configured port " << c.configured;
    const std::optional<int> status = CloseAndWait(pid, window);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    // An open inspector is said once, with its port; a port not used is not.
    const std::string output = sandbox_->OutputOf(pid);
    const std::string notice = "the inspector on 127.0.0.1:" + std::to_string(c.configured) +
                               " is open to every local user";
    size_t count = 0;
    // Each search resumes one past the previous match, so every occurrence of the notice is
    // counted.
    for (size_t at = output.find(notice); at != std::string::npos; at = output.find(notice, at + 1))
      ++count;
    EXPECT_EQ(count, c.answers ? 1u : 0u) << output;
  }
}

TEST_F(MainProgramTest, BadInputEndsClearlyOrRunsOn) {
  {
    // No display: a clear line and a failure code, at once.
    sandbox_->WriteConfig(Config("web"));
    // An empty DISPLAY leaves the program no X server to open, which must fail at once rather than
    // hang.
    sandbox_->SetEnv("DISPLAY", "");
    const pid_t pid = sandbox_->Start();
    const std::optional<int> status = WaitForExit(pid);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0);
    EXPECT_NE(sandbox_->OutputOf(pid).find("did not start"), std::string::npos)
        << sandbox_->OutputOf(pid);
    // Restores the fixture's display for the cases that follow.
    sandbox_->SetEnv("DISPLAY", DisplayName());
  }
  // A data folder that cannot be made holds no lock, with or without a
  // runtime folder: a clear line naming it and a failure code, at once.
  for (const std::string& runtime : {std::string(), sandbox_->root() + "/run"}) {
    sandbox_->WriteConfig(Config("web"));
    sandbox_->SetEnv("XDG_RUNTIME_DIR", runtime);
    // A regular file given as XDG_DATA_HOME, so no folder can be created beneath it.
    const std::string file = sandbox_->root() + "/not-a-folder";
    std::ofstream(file) << "x";
    sandbox_->SetEnv("XDG_DATA_HOME", file);
    const pid_t pid = sandbox_->Start();
    const std::optional<int> status = WaitForExit(pid);
    ASSERT_TRUE(status.has_value()) << "runtime folder \"" << runtime << "\"";
    // The exit code must be exactly 1, not just any non-zero value.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
    // The message must name the lock's path under that file, ending in the partition folder.
    EXPECT_NE(sandbox_->OutputOf(pid).find("cannot take the single-instance lock \"" + file +
                                           "/ZUMOVA/Partitions/zumova/"),
              std::string::npos)
        << sandbox_->OutputOf(pid);
    sandbox_->SetEnv("XDG_DATA_HOME", sandbox_->root() + "/data");
  }
  {
    // Without a runtime folder the runtime lock goes into the user's data
    // folder, beside the data folder's own lock; what another user made in
    // the shared temporary folder is no obstacle.
    sandbox_->SetEnv("XDG_RUNTIME_DIR", "");
    // A symlink to "/" named zumova-<euid>, placed in the sandbox's tmp folder as a leftover from
    // another user. The start must still succeed.
    const std::string planted = sandbox_->root() + "/tmp/zumova-" + std::to_string(::geteuid());
    fs::create_directories(sandbox_->root() + "/tmp");
    fs::create_symlink("/", planted);
    const pid_t pid = sandbox_->Start();
    const platform::X11WindowId window = WaitForWindowOf(pid);
    ASSERT_NE(window, 0u) << Diagnostics(pid);
    // The same lock file name must exist in both folders: one for the runtime lock and one for the
    // data folder's lock.
    for (const char* folder : {"/data/zumova-runtime/", "/data/ZUMOVA/Partitions/zumova/"}) {
      EXPECT_TRUE(fs::exists(sandbox_->root() + folder +
                             "pc_student_client_{A1891B30-ACB1-4205-A089-458CA3D9CBD9}.lock"))
          << folder;
    }
    const std::optional<int> status = CloseAndWait(pid, window);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    // Puts a runtime folder back for the cases that follow.
    sandbox_->SetEnv("XDG_RUNTIME_DIR", sandbox_->root() + "/run");
  }
  struct Case {
    const char* what;
    std::string config;
  } cases[] = {
      {"unparsable config.json", "{\"url\": \"web\",,"},
      {"start URL that does not load", Config("http://127.0.0.1:1/")},
  };
  for (const Case& c : cases) {
    sandbox_->WriteConfig(c.config);
    const pid_t pid = sandbox_->Start();
    const platform::X11WindowId window = WaitForWindowOf(pid);
    ASSERT_NE(window, 0u) << c.what << ": " << sandbox_->OutputOf(pid);
    const std::optional<int> status = CloseAndWait(pid, window);
    ASSERT_TRUE(status.has_value()) << c.what;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << c.what;
  }
}

}  // namespace
