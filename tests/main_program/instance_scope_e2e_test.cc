// One instance per data folder and per runtime folder, whatever the
// environment of a start: starts from shells without the session's runtime
// folder or display, instances that cannot be looked for, two sessions of
// one user on two displays with their own folders, and another user who made
// the folders of the shared temporary folder first.

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "crash_report/crash_report_server.h"
#include "crash_report/crashkit/pipe_path.h"
#include "platform/deadline.h"
#include "platform/local_socket.h"
#include "platform/private_folder.h"
#include "platform/process_list.h"
#include "platform/x11_windows.h"
#include "testing/support/loopback_http_server.h"
#include "testing/support/second_user.h"
#include "testing/xvfb/xvfb_server.h"
#include "tests/main_program/program_fixture.h"
#include "tests/main_program/program_runner.h"
#include "tests/main_program/test_pages.h"

namespace {

namespace fs = std::filesystem;

std::string Config(const std::string& identity, const std::string& url,
                   const std::string& update_host = "") {
  return "{\"version\": \"1.0.0.7\", \"ChannelID\": \"ch9\", \"app\": \"" + identity +
         "\", \"url\": \"" + url + "\", \"UpdateHost\": \"" + update_host + "\"}";
}

// Whether the process has ended (a zombie nobody reaps counts as ended).
bool Ended(pid_t pid) {
  for (const platform::ProcessEntry& p :
       platform::SnapshotProcesses().value_or(std::vector<platform::ProcessEntry>())) {
    if (p.pid == pid) return p.state == 'Z';
  }
  return true;
}

// The main window of the program run as `pid` on `display`, once shown.
platform::X11WindowId WaitForWindowOn(const std::string& display, const std::string& title,
                                      pid_t pid) {
  const std::string own = ::getenv("DISPLAY") ? ::getenv("DISPLAY") : "";
  ::setenv("DISPLAY", display.c_str(), 1);
  platform::X11WindowId window = 0;
  WaitFor(
      [&] {
        window = platform::FindTopLevelWindowByTitle(title);
        return window != 0 && platform::WindowProcessId(window) == pid;
      },
      60000);
  if (window != 0 && platform::WindowProcessId(window) != pid) window = 0;
  ::setenv("DISPLAY", own.c_str(), 1);
  return window;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class InstanceScopeTest : public ProgramTest {
 protected:
  // The environment a sandbox starts programs with, for what a case changed.
  void RestoreEnvironment() {
    sandbox_->SetEnv("DISPLAY", DisplayName());
    sandbox_->SetEnv("XDG_RUNTIME_DIR", sandbox_->root() + "/run");
    sandbox_->SetEnv("XDG_DATA_HOME", sandbox_->root() + "/data");
    sandbox_->SetEnv("GDK_BACKEND", "x11");
    sandbox_->SetEnv("WAYLAND_DISPLAY", "");
    sandbox_->SetEnv("LOCK_HOLDER_RECORD", "");
  }
  // Moves the input focus away, so that a raise is seen.
  void FocusElsewhere() {
    XSetInputFocus(display_, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
  }
  Window Focus() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    return focus;
  }
};

// A start from a shell without the session's runtime folder (ssh, cron,
// "sudo -u"), or with another runtime folder on another display, finds the
// instance of its data folder, raises that instance's window where it is
// and leaves; the instance keeps its login. A start on another data folder
// in the same runtime folder finds it as well: the update and crash-report
// sockets there serve one instance.
TEST_F(InstanceScopeTest, ASecondStartFindsTheInstanceOfItsFoldersWhateverItsEnvironment) {
  const std::string render = sandbox_->UsePrivateRenderFolder();
  sandbox_->WriteConfig(
      PageConfig(InstallPage(render, "login.html"), "http://school.test/", "school.test"));
  const pid_t first = sandbox_->Start();
  const platform::X11WindowId window = WaitForWindowOf(first);
  ASSERT_NE(window, 0u) << Diagnostics(first);
  const std::string session_file = sandbox_->cache_dir() + "/SessionCookies";
  ASSERT_TRUE(WaitFor([&] {
    return FileText(session_file).find("token-of-the-first") != std::string::npos;
  })) << Diagnostics(first);
  const std::string login = FileText(session_file);

  zumova_testing::XvfbServer other_display(1280, 800);
  ASSERT_TRUE(other_display.ok()) << "the second Xvfb did not start";
  const std::string other_runtime = sandbox_->root() + "/run2";
  ASSERT_EQ(::mkdir(other_runtime.c_str(), 0700), 0);
  const struct Case {
    const char* what;
    std::map<std::string, std::string> env;
  } cases[] = {
      {"no runtime folder", {{"XDG_RUNTIME_DIR", ""}}},
      {"another runtime folder on another display",
       {{"XDG_RUNTIME_DIR", other_runtime}, {"DISPLAY", other_display.display()}}},
      {"another data folder in the same runtime folder",
       {{"XDG_DATA_HOME", sandbox_->root() + "/data2"}}},
  };
  for (const Case& c : cases) {
    for (const auto& [name, value] : c.env) sandbox_->SetEnv(name, value);
    FocusElsewhere();
    const pid_t second = sandbox_->Start();
    RestoreEnvironment();
    const std::optional<int> status = WaitForExit(second);
    ASSERT_TRUE(status.has_value()) << c.what << ": the second start runs beside the first";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << c.what << ": " << *status << "\n"
        << sandbox_->OutputOf(second);
    EXPECT_EQ(Focus(), window) << c.what << ": the first instance's window was not raised\n"
                               << sandbox_->OutputOf(second);
    ASSERT_FALSE(Ended(first)) << c.what;
    EXPECT_EQ(FileText(session_file), login) << c.what << ": the login was touched";
  }

  const std::optional<int> status = CloseAndWait(first, window);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

// With a data folder and a runtime folder of its own, a start is an
// instance of its own beside the first.
TEST_F(InstanceScopeTest, AStartOnOtherFoldersIsAnInstanceOfItsOwn) {
  sandbox_->WriteConfig(Config("zumova", "web"));
  const pid_t first = sandbox_->Start();
  const platform::X11WindowId first_window = WaitForWindowOf(first);
  ASSERT_NE(first_window, 0u) << Diagnostics(first);

  const std::string other_runtime = sandbox_->root() + "/run2";
  ASSERT_EQ(::mkdir(other_runtime.c_str(), 0700), 0);
  sandbox_->SetEnv("XDG_RUNTIME_DIR", other_runtime);
  sandbox_->SetEnv("XDG_DATA_HOME", sandbox_->root() + "/data2");
  const pid_t second = sandbox_->Start();
  // Two windows of one title on one display: the second's is the one that
  // names it.
  platform::X11WindowId second_window = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        second_window = platform::FindTopLevelWindowOf(DisplayName(), title_, second).value_or(0);
        return second_window != 0 && platform::WindowProcessId(second_window) == second;
      },
      60000))
      << Diagnostics(second);
  EXPECT_FALSE(Ended(first));
  EXPECT_TRUE(platform::IsWindow(first_window));

  for (const auto& [pid, window] : {std::pair(second, second_window), {first, first_window}}) {
    const std::optional<int> status = CloseAndWait(pid, window);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  }
}

// An instance whose window cannot be looked for from here is never ended:
// the start says so and leaves, so it never runs beside it either.
TEST_F(InstanceScopeTest, AnInstanceWhoseWindowCannotBeLookedForIsLeftAlone) {
  sandbox_->WriteConfig(Config("zumova", "web"));
  const std::string hung = sandbox_->root() + "/hung";
  fs::create_directories(hung);
  fs::copy_file(ZUMOVA_LOCK_HOLDER, hung + "/zumova");
  const struct Case {
    const char* what;
    std::map<std::string, std::string> holder_env;
    const char* said;
  } cases[] = {
      // No X server has this number.
      {"its display cannot be opened", {{"DISPLAY", ":4049"}}, "cannot be looked for"},
      {"its windows go to Wayland",
       {{"WAYLAND_DISPLAY", "wayland-9"}, {"GDK_BACKEND", ""}},
       "cannot be looked for"},
      {"its record is damaged", {{"LOCK_HOLDER_RECORD", "123 456"}}, "without saying who it is"},
  };
  for (const Case& c : cases) {
    for (const auto& [name, value] : c.holder_env) sandbox_->SetEnv(name, value);
    const pid_t holder = sandbox_->Start(hung + "/zumova");
    RestoreEnvironment();
    ASSERT_TRUE(WaitForOutput(holder, "handler ")) << c.what << ": " << Diagnostics(holder);
    const std::string said = sandbox_->OutputOf(holder);
    const pid_t handler = std::stoi(said.substr(said.find("handler ") + 8));

    const pid_t start = sandbox_->Start();
    const std::optional<int> status = WaitForExit(start);
    ASSERT_TRUE(status.has_value()) << c.what << ": the start runs beside the instance";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << c.what << ": " << *status;
    EXPECT_NE(sandbox_->OutputOf(start).find(c.said), std::string::npos)
        << c.what << ": " << sandbox_->OutputOf(start);
    EXPECT_FALSE(Ended(holder)) << c.what << ": the instance was ended";
    EXPECT_FALSE(Ended(handler)) << c.what << ": what the instance started was ended";

    ::kill(handler, SIGKILL);
    ::kill(holder, SIGKILL);
    ASSERT_TRUE(WaitForExit(holder).has_value());
    ASSERT_TRUE(WaitFor([&] { return Ended(handler); }));
  }
}

// One user, two X sessions, each with its own data and runtime folders: the
// program on the second display finds its own locks held by a process
// without a window and ends that process (and what it started), never the
// instance of the first display.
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
      << "the replacement shows no window\n"
      << other.OutputOf(second);

  EXPECT_FALSE(Ended(first)) << "the instance of the other display was ended";
  EXPECT_TRUE(platform::IsWindow(first_window));
  const std::optional<int> status = CloseAndWait(first, first_window);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

// A link or a FIFO at the name of the single-instance lock (left by a tool,
// a restore from a backup, a prank) never stops a start: the lock file takes
// its place, and what a link pointed to is left as it was.
TEST_F(InstanceScopeTest, ALinkOrFifoAtTheLocksNameIsReplacedNeverFollowed) {
  constexpr char kLockName[] = "pc_student_client_{A1891B30-ACB1-4205-A089-458CA3D9CBD9}.lock";
  sandbox_->WriteConfig(Config("zumova", "web"));
  const std::string data = sandbox_->cache_dir();
  fs::create_directories(data);
  fs::permissions(data, fs::perms::owner_all);
  const std::string data_lock = data + "/" + kLockName;
  const std::string runtime_lock = sandbox_->root() + "/run/" + kLockName;
  const std::string target = sandbox_->root() + "/homework-notes.txt";
  std::ofstream(target) << "the student's own notes";
  const struct Case {
    const char* what;
    bool fifo;
    std::vector<std::string> names;
  } cases[] = {
      {"a link at the data folder's lock", false, {data_lock}},
      {"a FIFO at the data folder's and the runtime folder's lock",
       true,
       {data_lock, runtime_lock}},
  };
  for (const Case& c : cases) {
    for (const std::string& name : c.names) {
      fs::remove(name);
      if (c.fifo) {
        ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0) << name;
      } else {
        fs::create_symlink(target, name);
      }
    }
    const pid_t pid = sandbox_->Start();
    const platform::X11WindowId window = WaitForWindowOf(pid);
    ASSERT_NE(window, 0u) << c.what << ": " << Diagnostics(pid);
    for (const std::string& name : c.names) {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name))) << c.what << ": " << name;
    }
    EXPECT_EQ(FileText(target), "the student's own notes") << c.what;
    const std::optional<int> status = CloseAndWait(pid, window);
    ASSERT_TRUE(status.has_value()) << c.what;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << c.what << ": " << *status;
  }
}

// A data folder others can write into holds no lock (whoever can could take
// or block the lock): the start says so and leaves, changing nothing.
TEST_F(InstanceScopeTest, ADataFolderOthersCanWriteIntoHoldsNoLock) {
  sandbox_->WriteConfig(Config("zumova", "web"));
  const std::string data = sandbox_->cache_dir();
  fs::create_directories(data);
  ASSERT_EQ(::chmod(data.c_str(), 0777), 0);
  const pid_t pid = sandbox_->Start();
  const std::optional<int> status = WaitForExit(pid);
  ASSERT_TRUE(status.has_value()) << "the start runs on";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
  EXPECT_NE(sandbox_->OutputOf(pid).find("cannot take the single-instance lock \"" + data + "/"),
            std::string::npos)
      << sandbox_->OutputOf(pid);
  struct stat st {};
  ASSERT_EQ(::stat(data.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0777u);
  EXPECT_TRUE(fs::is_empty(data));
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

// Whether something listens on the Unix socket `name` in `folder` (the
// crash pipe is a packet socket).
bool Listening(const std::string& folder, const std::string& name, int type) {
  const int fd =
      platform::ConnectLocalSocket(platform::LocalSocketAddress(folder, name), type,
                                   platform::Deadline::After(std::chrono::milliseconds(0)));
  if (fd >= 0) ::close(fd);
  return fd >= 0;
}

// Another user made "<TMPDIR>/zumova-<uid>" (mode 755) before the program
// started, and the user has no XDG_RUNTIME_DIR: the update window, the named
// event and the crash pipe live in the user's own private folder anyway, and
// the page's update check gets the stand-in updater's answer.
TEST_F(InstanceScopeTest, AnotherUsersFolderInTheTemporaryFolderStopsNoService) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  // The program's temporary folder, where the other user can go.
  testing_support::SecondUserFolder shared_tmp;
  if (!shared_tmp.ok()) GTEST_SKIP() << shared_tmp.why_not();
  const std::string tmp = shared_tmp.path();
  ASSERT_EQ(::chmod(tmp.c_str(), 01777), 0);
  sandbox_->SetEnv("TMPDIR", tmp);
  const std::string squatted = tmp + "/zumova-" + std::to_string(::geteuid());
  const pid_t squatter = ::fork();
  if (squatter == 0) {
    using testing_support::kSecondGroupId;
    using testing_support::kSecondUserId;
    if (::setresgid(kSecondGroupId, kSecondGroupId, kSecondGroupId) != 0 ||
        ::setresuid(kSecondUserId, kSecondUserId, kSecondUserId) != 0) {
      ::_exit(10);
    }
    ::_exit(::mkdir(squatted.c_str(), 0755) == 0 ? 0 : 100 + errno);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(squatter, &status, 0), squatter);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "wait status " << status << " (exit 10: no second user; 100 + errno: its mkdir of "
      << squatted << " failed)";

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
    return Listening(runtime, crashkit::PipeSocketName(kCrashPipeName), SOCK_SEQPACKET);
  })) << "the crash pipe\n"
      << Diagnostics(pid);
  EXPECT_TRUE(fs::is_empty(squatted)) << "nothing of the user's went into the other user's folder";

  const platform::X11WindowId window = WaitForWindowOf(pid);
  ASSERT_NE(window, 0u) << Diagnostics(pid);
  const std::optional<int> end = CloseAndWait(pid, window);
  ASSERT_TRUE(end.has_value());
  EXPECT_TRUE(WIFEXITED(*end) && WEXITSTATUS(*end) == 0) << *end;
}

}  // namespace
