#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/instance_lock.h"
#include "platform/module_folder.h"
#include "platform/process_list.h"
#include "platform/tests/instance/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using platform::InstanceLockResult;

class InstanceLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zumova-lock-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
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
// killed; its pid once it holds the lock, else -1.
pid_t StartHolder(const std::string& path) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t holder = ::fork();
  if (holder == 0) {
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

TEST_F(InstanceLockTest, UnusableFileFails) {
  EXPECT_EQ(platform::AcquireLockFile(Path("missing/c.lock")), InstanceLockResult::kFailed);
  // A link planted where the lock file goes is not followed.
  ASSERT_EQ(::symlink(Path("elsewhere").c_str(), Path("d.lock").c_str()), 0);
  EXPECT_EQ(platform::AcquireLockFile(Path("d.lock")), InstanceLockResult::kFailed);
  EXPECT_FALSE(fs::exists(Path("elsewhere")));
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

}  // namespace
