#include "updater/process_kill.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testing/support/second_user.h"
#include "testing/support/temp_folder.h"
#include "updater/shell_run.h"
#include "updater/tests/support/renovix_test_util.h"
#include "updater/work_folder.h"

namespace {

using testing_support::TempFolder;

// A program that waits until it is ended: a copy of sleep under our name.
class Sleeper {
 public:
  explicit Sleeper(const std::string& program) {
    // Copied once: replacing the file would leave earlier processes running
    // a deleted program.
    if (access(program.c_str(), X_OK) != 0) {
      EXPECT_EQ(helper::CopyFileReplacing("/bin/sleep", program), 0);
    }
    EXPECT_TRUE(helper::ShellRun(program, "120", &pid_));
    // Known only once it runs the program (not while still being started).
    renovix_test::PumpUntil([&] { return ProgramOf() == program; });
  }
  ~Sleeper() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  std::string ProgramOf() const {
    char buffer[4096];
    ssize_t n = readlink(("/proc/" + std::to_string(pid_) + "/exe").c_str(), buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }
  // The signal that ended it; 0 when it has not ended (within a bound) or
  // ended otherwise.
  int EndSignal() {
    int status = 0;
    pid_t done = 0;
    renovix_test::PumpUntil([&] { return (done = waitpid(pid_, &status, WNOHANG)) != 0; },
                            std::chrono::seconds(10));
    return done == pid_ && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }

 private:
  pid_t pid_ = -1;
};

TEST(TerminateProcessesByPath, EndsEveryProcessOfExactlyThatProgram) {
  TempFolder dir;
  Sleeper first(dir / "ZumovaUpdate");
  Sleeper second(dir / "ZumovaUpdate");
  Sleeper longer_name(dir / "ZumovaUpdate2");
  EXPECT_EQ(helper::TerminateProcessesByPath(dir / "ZumovaUpdate"), 0);
  EXPECT_EQ(first.EndSignal(), SIGKILL);
  EXPECT_EQ(second.EndSignal(), SIGKILL);
  EXPECT_EQ(longer_name.ProgramOf(), dir / "ZumovaUpdate2");  // still running
}

// An update replaces the program file while an earlier copy may still run:
// that process runs the program of that path all the same.
TEST(TerminateProcessesByPath, AProcessOfAReplacedProgramFileIsEndedToo) {
  TempFolder dir;
  Sleeper earlier(dir / "ZumovaUpdate");
  ASSERT_EQ(helper::CopyFileReplacing("/bin/sleep", dir / "ZumovaUpdate"), 0);
  ASSERT_EQ(earlier.ProgramOf(), dir / "ZumovaUpdate" + " (deleted)");
  EXPECT_EQ(helper::TerminateProcessesByPath(dir / "ZumovaUpdate"), 0);
  EXPECT_EQ(earlier.EndSignal(), SIGKILL);
}

TEST(TerminateProcessesByPath, PrefixOfARunningProgramMatchesNothing) {
  TempFolder dir;
  Sleeper running(dir / "ZumovaUpdate.real");
  EXPECT_EQ(helper::TerminateProcessesByPath(dir / "ZumovaUpdate"), -1);
  EXPECT_EQ(running.ProgramOf(), dir / "ZumovaUpdate.real");
}

TEST(TerminateProcessesByPath, PathThroughALinkNamesTheSameProgram) {
  TempFolder dir;
  mkdir((dir / "real").c_str(), 0700);
  symlink((dir / "real").c_str(), (dir / "via").c_str());
  Sleeper running(dir / "real/prog");
  EXPECT_EQ(helper::TerminateProcessesByPath(dir / "via/prog"), 0);
  EXPECT_EQ(running.EndSignal(), SIGKILL);
}

TEST(TerminateProcessesByPath, ProgramThatIsNotRunning) {
  TempFolder dir;
  renovix_test::WriteFile(dir / "idle", "x", 0755);
  EXPECT_EQ(helper::TerminateProcessesByPath(dir / "idle"), -1);
  EXPECT_EQ(helper::TerminateProcessesByPath(""), -1);
}

TEST(TerminateProcessesByPath, ProcessesOfOtherUsersAreLeftAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to start a process as another user";
  testing_support::SecondUserFolder dir;
  if (!dir.ok()) GTEST_SKIP() << dir.why_not();
  ASSERT_EQ(helper::CopyFileReplacing("/bin/sleep", dir / "prog"), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setuid(65534) != 0) _exit(10);
    execl((dir / "prog").c_str(), "prog", "120", static_cast<char*>(nullptr));
    _exit(11);
  }
  renovix_test::PumpUntil([&] {
    char buffer[4096];
    ssize_t n =
        readlink(("/proc/" + std::to_string(child) + "/exe").c_str(), buffer, sizeof buffer);
    return n > 0 && std::string(buffer, static_cast<size_t>(n)) == dir / "prog";
  });
  EXPECT_EQ(helper::TerminateProcessesByPath(dir / "prog"), -1);
  EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0);  // still running
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

}  // namespace

namespace {

TEST(ShellRun, StartedProgramIsReapedOnceEnded) {
  TempFolder dir;
  pid_t pid = -1;
  ASSERT_TRUE(helper::ShellRun("/usr/bin/test", "two words; no shell", &pid));
  helper::ReapWhenEnded(pid);
  // Gone for good: not even a zombie is left.
  EXPECT_TRUE(renovix_test::PumpUntil([&] { return kill(pid, 0) != 0 && errno == ESRCH; }));
  EXPECT_FALSE(helper::ShellRun(dir / "missing", "x"));
  EXPECT_FALSE(helper::ShellRun("", "x"));
}

}  // namespace
