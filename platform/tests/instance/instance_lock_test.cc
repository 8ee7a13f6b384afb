#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/instance_lock.h"
#include "platform/module_folder.h"
#include "platform/process_stat.h"
#include "testing/support/scoped_env.h"
#include "testing/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::InstanceLockResult;

class InstanceLockTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  testing_support::TempFolder folder_;
  const std::string dir_ = folder_.path();
  // The holder records its runtime folder: keep it in the test folder.
  testing_support::ScopedEnv runtime_{"XDG_RUNTIME_DIR", dir_};
};

// Runs `body` in a child process and answers its exit status.
template <typename F>
int RunInChild(F body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts a process that takes the lock at `path` and holds it until it is
// killed; its pid once it holds the lock, else -1. It first sets `env`
// (an empty value removes a variable).
pid_t StartHolder(const std::string& path, const std::map<std::string, std::string>& env = {}) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t holder = ::fork();
  if (holder == 0) {
    for (const auto& [name, value] : env) {
      if (value.empty()) {
        ::unsetenv(name.c_str());
      } else {
        ::setenv(name.c_str(), value.c_str(), 1);
      }
    }
    const bool ok = platform::AcquireLockFile(path) == InstanceLockResult::kAcquired;
    ::write(ready[1], ok ? "1" : "0", 1);
    ::pause();
    ::_exit(0);
  }
  char answer = 0;
  const bool held = ::read(ready[0], &answer, 1) == 1 && answer == '1';
  ::close(ready[0]);
  ::close(ready[1]);
  if (held) return holder;
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  return -1;
}

TEST_F(InstanceLockTest, HeldUntilTheHolderEnds) {
  const std::string path = Path("a.lock");
  const pid_t holder = StartHolder(path);
  ASSERT_GT(holder, 0);

  EXPECT_EQ(platform::AcquireLockFile(path), InstanceLockResult::kHeldElsewhere);
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  EXPECT_EQ(platform::AcquireLockFile(path), InstanceLockResult::kAcquired);
  // This process holds it now, so a second call is refused like any other.
  EXPECT_EQ(platform::AcquireLockFile(path), InstanceLockResult::kHeldElsewhere);
}

TEST_F(InstanceLockTest, ChildProcessesDoNotKeepTheLock) {
  const std::string path = Path("b.lock");
  pid_t grandchild = 0;
  int pid_pipe[2];
  ASSERT_EQ(::pipe(pid_pipe), 0);
  // The holder starts a long-running program and ends; that program must not
  // have inherited the lock.
  const int status = RunInChild([&] {
    if (platform::AcquireLockFile(path) != InstanceLockResult::kAcquired) return 1;
    int exec_done[2];
    if (::pipe2(exec_done, O_CLOEXEC) != 0) return 1;
    const pid_t p = ::fork();
    if (p == 0) {
      ::execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Until its exec the forked copy shares the descriptor; wait for it.
    ::close(exec_done[1]);
    char c;
    while (::read(exec_done[0], &c, 1) > 0) {
    }
    ::write(pid_pipe[1], &p, sizeof(p));
    return 0;
  });
  ASSERT_EQ(status, 0);
  ASSERT_EQ(::read(pid_pipe[0], &grandchild, sizeof(grandchild)),
            static_cast<ssize_t>(sizeof(grandchild)));
  EXPECT_EQ(::kill(grandchild, 0), 0) << "the started program is still running";
  EXPECT_EQ(platform::AcquireLockFile(path), InstanceLockResult::kAcquired);
  ::kill(grandchild, SIGKILL);
}

TEST_F(InstanceLockTest, ALinkOrFifoAtTheNameIsReplacedAndAMissingFolderFails) {
  EXPECT_EQ(platform::AcquireLockFile(Path("missing/c.lock")), InstanceLockResult::kFailed);
  // A link planted where the lock file goes is replaced, never followed.
  ASSERT_EQ(::symlink(Path("elsewhere").c_str(), Path("d.lock").c_str()), 0);
  EXPECT_EQ(platform::AcquireLockFile(Path("d.lock")), InstanceLockResult::kAcquired);
  EXPECT_FALSE(fs::exists(Path("elsewhere")));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Path("d.lock"))));
  // Nor does a FIFO there block the one who reads or takes the lock.
  ASSERT_EQ(::mkfifo(Path("e.lock").c_str(), 0600), 0);
  EXPECT_FALSE(platform::LockFileHolder(Path("e.lock")).has_value());
  EXPECT_EQ(platform::AcquireLockFile(Path("e.lock")), InstanceLockResult::kAcquired);
  EXPECT_TRUE(platform::LockFileHolder(Path("e.lock")).has_value());
}

TEST_F(InstanceLockTest, TheHolderIsKnownWhileItHoldsTheLock) {
  const std::string path = Path("h.lock");
  EXPECT_FALSE(platform::LockFileHolder(path).has_value()) << "no file";
  const pid_t holder = StartHolder(path);
  ASSERT_GT(holder, 0);
  const std::optional<platform::LockHolder> held = platform::LockFileHolder(path);
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(held->pid, holder);
  EXPECT_EQ(held->start_time, platform::ProcessStartTime(holder));
  EXPECT_EQ(held->exe_path, platform::ExecutablePath());

  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  // The file still names the ended holder, but nobody holds the lock.
  EXPECT_FALSE(platform::LockFileHolder(path).has_value());
  ASSERT_EQ(platform::AcquireLockFile(path), InstanceLockResult::kAcquired);
  ASSERT_TRUE(platform::LockFileHolder(path).has_value());
  EXPECT_EQ(platform::LockFileHolder(path)->pid, ::getpid());
}

// The holder says where it can be found: its runtime folder, and the X
// display its windows go to, which is none when the toolkit will prefer
// Wayland.
TEST_F(InstanceLockTest, TheHolderRecordsItsRuntimeFolderAndDisplay) {
  const std::string runtime = Path("run");
  ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
  const struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    std::string display;
  } cases[] = {
      {"an X session", {{"DISPLAY", ":7"}, {"WAYLAND_DISPLAY", ""}, {"GDK_BACKEND", ""}}, ":7"},
      {"a Wayland session",
       {{"DISPLAY", ":7"}, {"WAYLAND_DISPLAY", "wl"}, {"GDK_BACKEND", ""}},
       ""},
      {"X chosen in a Wayland session",
       {{"DISPLAY", "host:7.0"}, {"WAYLAND_DISPLAY", "wl"}, {"GDK_BACKEND", "x11,wayland"}},
       "host:7.0"},
      {"Wayland chosen first",
       {{"DISPLAY", ":7"}, {"WAYLAND_DISPLAY", ""}, {"GDK_BACKEND", "wayland,x11"}},
       ""},
      {"no display", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"GDK_BACKEND", ""}}, ""},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> env = c.env;
    env["XDG_RUNTIME_DIR"] = runtime;
    const std::string path = Path("r.lock");
    const pid_t holder = StartHolder(path, env);
    ASSERT_GT(holder, 0) << c.what;
    const std::optional<platform::LockHolder> held = platform::LockFileHolder(path);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ASSERT_TRUE(held.has_value()) << c.what;
    EXPECT_EQ(held->pid, holder) << c.what;
    EXPECT_EQ(held->runtime_folder, runtime) << c.what;
    EXPECT_EQ(held->display, c.display) << c.what;
  }
}

// What a reader makes of the file while the lock is held: a whole record, or
// nobody (written only in part, by an older holder, or damaged).
TEST_F(InstanceLockTest, OnlyAWholeRecordNamesTheHolder) {
  const std::string path = Path("w.lock");
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  const struct Case {
    const char* what;
    std::string text;
    bool names_holder;
  } cases[] = {
      {"whole, with spaces and an empty display",
       "42 7 /opt/my app/zumova\nruntime /run/user/1000\ndisplay \n", true},
      {"not written yet", "", false},
      {"without where to find it", "42 7 /opt/zumova\n", false},
      {"cut short", "42 7 /opt/zumova\nruntime /run/user/1000\ndisplay :0", false},
      {"with more after it", "42 7 /opt/zumova\nruntime /r\ndisplay :0\nx\n", false},
      {"lines out of order", "42 7 /opt/zumova\ndisplay :0\nruntime /r\n", false},
      {"no pid", "x 7 /opt/zumova\nruntime /r\ndisplay :0\n", false},
      {"no program", "42 7 \nruntime /r\ndisplay :0\n", false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(::ftruncate(fd, 0), 0);
    ASSERT_EQ(::pwrite(fd, c.text.data(), c.text.size(), 0), static_cast<ssize_t>(c.text.size()));
    const std::optional<platform::LockHolder> read = platform::LockFileHolder(path);
    EXPECT_EQ(read.has_value(), c.names_holder) << c.what;
    if (read && c.names_holder) {
      EXPECT_EQ(read->pid, 42);
      EXPECT_EQ(read->start_time, 7u);
      EXPECT_EQ(read->exe_path, "/opt/my app/zumova");
      EXPECT_EQ(read->runtime_folder, "/run/user/1000");
      EXPECT_EQ(read->display, "");
    }
  }
  ::close(fd);
}

}  // namespace
