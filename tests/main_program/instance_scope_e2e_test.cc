// One instance per user and per lock, with the program's private folders:
// two sessions of one user on two displays, and another user who made the
// folders of the shared temporary folder first.

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "platform/private_folder.h"
#include "platform/x11_windows.h"
#include "testing/support/loopback_http_server.h"
#include "testing/xvfb/xvfb_server.h"
#include "tests/main_program/program_fixture.h"
#include "tests/main_program/program_runner.h"

namespace {

namespace fs = std::filesystem;

std::string Config(const std::string& identity, const std::string& url,
                   const std::string& update_host = "") {
  return "{\"version\": \"1.0.0.7\", \"ChannelID\": \"ch9\", \"app\": \"" + identity +
         "\", \"url\": \"" + url + "\", \"UpdateHost\": \"" + update_host + "\"}";
}

// Whether the process has ended (a zombie nobody reaps counts as ended).
bool Ended(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const size_t close = text.rfind(')');
  return close != std::string::npos && text.compare(close, 3, ") Z") == 0;
}

// The main window of the program run as `pid` on `display`, once shown.
platform::X11WindowId WaitForWindowOn(const std::string& display, const std::string& title,
                                      pid_t pid) {
  const std::string own = ::getenv("DISPLAY") ? ::getenv("DISPLAY") : "";
  ::setenv("DISPLAY", display.c_str(), 1);
  platform::X11WindowId window = 0;
  WaitFor([&] {
    window = platform::FindTopLevelWindowByTitle(title);
    return window != 0 && platform::WindowProcessId(window) == pid;
  }, 60000);
  if (window != 0 && platform::WindowProcessId(window) != pid) window = 0;
  ::setenv("DISPLAY", own.c_str(), 1);
  return window;
}

using InstanceScopeTest = ProgramTest;

// One user, two X sessions with their own runtime folders: the program on
// the second display finds its own lock held by a process without a window
// and ends that process (and what it started), never the instance of the
// first display.
TEST_F(InstanceScopeTest, EndingAWindowlessHolderLeavesTheInstanceOfAnotherLockAlone) {
  sandbox_->WriteConfig(Config("zumova", "web"));
  const pid_t first = sandbox_->Start();
  const platform::X11WindowId first_window = WaitForWindowOf(first);
  ASSERT_NE(first_window, 0u) << Diagnostics(first);

  zumova_testing::XvfbServer other_display(1280, 800);
  ASSERT_TRUE(other_display.ok()) << "the second Xvfb did not start";
  ProgramSandbox other(other_display.display());
  const std::string hung = other.root() + "/hung";
  fs::create_directories(hung);
  fs::copy_file(ZUMOVA_LOCK_HOLDER, hung + "/zumova");
  const pid_t holder = other.Start(hung + "/zumova");
  ASSERT_TRUE(WaitFor([&] { return other.OutputOf(holder).find("handler ") != std::string::npos; }))
      << other.OutputOf(holder);
  const std::string said = other.OutputOf(holder);
  const pid_t handler = std::stoi(said.substr(said.find("handler ") + 8));

  other.WriteConfig(Config("zumova", "web"));
  const pid_t second = other.Start();
  const std::optional<int> holder_status = WaitForExit(holder);
  ASSERT_TRUE(holder_status.has_value()) << "the windowless holder was not ended";
  EXPECT_TRUE(WIFSIGNALED(*holder_status));
  EXPECT_TRUE(WaitFor([&] { return Ended(handler); })) << "what the holder started runs on";
  EXPECT_NE(WaitForWindowOn(other_display.display(), title_, second), 0u)
      << "the replacement shows no window\n" << other.OutputOf(second);

  EXPECT_FALSE(Ended(first)) << "the instance of the other display was ended";
  EXPECT_TRUE(platform::IsWindow(first_window));
  const std::optional<int> status = CloseAndWait(first, first_window);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

// The page asks for an update check and posts the answer back.
constexpr char kCheckPage[] = R"(<html><body><script>
function start() {
  if (!window.NaBridge) { setTimeout(start, 50); return; }
  NaBridge.checkUpdate(function (result) {
    var x = new XMLHttpRequest();
    x.open('POST', '/answer');
    x.send(typeof result === 'string' ? result : JSON.stringify(result));
  });
}
start();
</script></body></html>)";

class CheckPageServer {
 public:
  CheckPageServer() {
    server_.server().Get("/check-page", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kCheckPage, "text/html");
    });
    server_.server().Post("/answer", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      answers_.push_back(req.body);
      res.set_content("", "text/plain");
    });
    server_.server().Post("/crash", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("", "text/plain");
    });
    server_.Start();
  }
  std::string host() const { return server_.Origin(); }
  std::vector<std::string> answers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return answers_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> answers_;
  testing_support::LoopbackHttpServer server_;
};

// Whether something listens on the Unix socket at `path` (the crash pipe
// is a packet socket).
bool Listening(const std::string& path, int type) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

constexpr uid_t kOtherUid = 65534;

// Another user made "<TMPDIR>/zumova-<uid>" (mode 755) before the program
// started, and the user has no XDG_RUNTIME_DIR: the update window, the named
// event and the crash pipe live in the user's own private folder anyway, and
// the page's update check gets the stand-in updater's answer.
TEST_F(InstanceScopeTest, AnotherUsersFolderInTheTemporaryFolderStopsNoService) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  const std::string tmp = sandbox_->root() + "/tmp";
  ASSERT_EQ(::chmod(sandbox_->root().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(tmp.c_str(), 01777), 0);
  const std::string squatted = tmp + "/zumova-" + std::to_string(::geteuid());
  const pid_t squatter = ::fork();
  if (squatter == 0) {
    if (::setresgid(kOtherUid, kOtherUid, kOtherUid) != 0 ||
        ::setresuid(kOtherUid, kOtherUid, kOtherUid) != 0) {
      ::_exit(10);
    }
    ::_exit(::mkdir(squatted.c_str(), 0755) == 0 ? 0 : 11);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(squatter, &status, 0), squatter);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  CheckPageServer page;
  for (const char* file : {UPDATER_STANDIN, RENOVIX_LIBRARY, CRASH_REPORT_SERVER}) {
    fs::copy_file(file, sandbox_->program_dir() + "/" + fs::path(file).filename().string());
  }
  std::ofstream(sandbox_->program_dir() + "/crash_reporter.cfg")
      << "[Config]\nServerURL=" << page.host() << "/crash\n";
  const std::string identity = "scope" + std::to_string(::getpid());
  sandbox_->WriteConfig(Config(identity, page.host() + "/check-page", page.host()));
  sandbox_->SetEnv("XDG_RUNTIME_DIR", "");

  const pid_t pid = sandbox_->Start();
  ASSERT_TRUE(WaitFor([&] { return !page.answers().empty(); }, 60000)) << Diagnostics(pid);
  const std::string answer = page.answers()[0];
  EXPECT_EQ(answer.rfind("{\"url\":\"" + page.host() + "/api/app/version/getNewVersion?uid=", 0),
            0u)
      << answer;

  const std::string runtime = sandbox_->root() + "/data/zumova-runtime";
  EXPECT_TRUE(platform::IsPrivateFolder(runtime, ::geteuid()));
  EXPECT_TRUE(fs::exists(runtime + "/Global\\event_app_" + identity)) << "the named event";
  EXPECT_TRUE(WaitFor([&] {
    return Listening(runtime + "/BreakpadCrashServices/ZumovaUpdateAppServer", SOCK_SEQPACKET);
  })) << "the crash pipe\n" << Diagnostics(pid);
  EXPECT_TRUE(fs::is_empty(squatted)) << "nothing of the user's went into the other user's folder";

  const platform::X11WindowId window = WaitForWindowOf(pid);
  ASSERT_NE(window, 0u) << Diagnostics(pid);
  const std::optional<int> end = CloseAndWait(pid, window);
  ASSERT_TRUE(end.has_value());
  EXPECT_TRUE(WIFEXITED(*end) && WEXITSTATUS(*end) == 0) << *end;
}

}  // namespace
