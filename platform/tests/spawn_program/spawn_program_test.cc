#include "platform/spawn_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "testing/support/temp_folder.h"
#include "testing/support/whole_file.h"

namespace platform {
namespace {

// The wait status of the program, once it has ended.
int WaitForExit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Starts a shell script with `options`, its descriptor 3 the write end of a
// pipe that this process holds at `write_fd` (-1: wherever pipe2 put it);
// answers what it wrote there until it ended, and its wait status.
struct ScriptRun {
  std::string fd3_text;
  int status = -1;
};
ScriptRun RunScript(const std::string& script, SpawnOptions options,
                    const std::vector<std::string>& args = {}, int write_fd = -1) {
  int fds[2];
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  if (write_fd >= 0) {
    // The read end out of the way of `write_fd`.
    const int read_fd = ::fcntl(fds[0], F_DUPFD_CLOEXEC, 20);
    ::close(fds[0]);
    fds[0] = read_fd;
    EXPECT_EQ(::dup3(fds[1], write_fd, O_CLOEXEC), write_fd);
    ::close(fds[1]);
    fds[1] = write_fd;
  }
  options.pass_as_fd3 = fds[1];
  std::vector<std::string> argv = {"/bin/sh", "-c", script, "script"};
  argv.insert(argv.end(), args.begin(), args.end());
  ScriptRun run;
  const pid_t pid = SpawnProgram(argv, options);
  ::close(fds[1]);
  EXPECT_GT(pid, 0) << std::strerror(errno);
  char buffer[256];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof(buffer))) > 0;) run.fd3_text.append(buffer, n);
  ::close(fds[0]);
  if (pid > 0) run.status = WaitForExit(pid);
  return run;
}

TEST(SpawnProgramTest, TheArgumentVectorArrivesAsGivenAndTheExitStatusComesBack) {
  testing_support::TempFolder folder;
  const std::string out = folder / "arguments";
  // Words a shell would split, expand or run if one read them.
  const std::vector<std::string> words = {"two words; echo $HOME", "*", "'quoted' \"too\"", ""};
  std::vector<std::string> argv = {"/bin/sh", "-c", "printf '%s|' \"$@\" > \"$0\"; exit 7", out};
  argv.insert(argv.end(), words.begin(), words.end());
  const pid_t pid = SpawnProgram(argv);
  ASSERT_GT(pid, 0) << std::strerror(errno);
  const int status = WaitForExit(pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_EQ(testing_support::ReadWholeFile(out), "two words; echo $HOME|*|'quoted' \"too\"||");
}

TEST(SpawnProgramTest, AProgramThatCannotStartIsReported) {
  testing_support::TempFolder folder;
  testing_support::WriteWholeFile(folder / "not_executable", "#!/bin/sh\nexit 0\n");
  ASSERT_EQ(::chmod((folder / "not_executable").c_str(), 0644), 0);
  const struct {
    const char* what;
    std::vector<std::string> argv;
    int error;
  } kCases[] = {
      {"missing", {folder / "missing"}, ENOENT},
      // A bare name is a path like any other: PATH is not searched.
      {"bare name", {"true"}, ENOENT},
      {"not executable", {folder / "not_executable"}, EACCES},
      {"empty path", {""}, EINVAL},
      {"empty vector", {}, EINVAL},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    errno = 0;
    EXPECT_EQ(SpawnProgram(c.argv), -1);
    EXPECT_EQ(errno, c.error);
  }
}

TEST(SpawnProgramTest, OnlyTheStandardStreamsAndThePassedDescriptorGoAlong) {
  // Open in this process and not close-on-exec: still not the program's.
  const int opened = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(opened, 0);
  const int stray = ::fcntl(opened, F_DUPFD, 30);
  ::close(opened);
  ASSERT_GE(stray, 30);
  const std::string script =
      "[ -e /proc/$$/fd/$1 ] && echo stray >&3; "
      "for fd in 0 1 2; do [ -e /proc/$$/fd/$fd ] && printf $fd >&3; done; echo >&3";
  // The pipe's end where pipe2 put it, far from 3, and already at 3 (where
  // it must lose its close-on-exec flag all the same). What the test runner
  // may have left at 3 is put back afterwards.
  const int runner_flags = ::fcntl(3, F_GETFD);
  const int runner_fd = runner_flags >= 0 ? ::fcntl(3, F_DUPFD_CLOEXEC, 20) : -1;
  for (const int write_fd : {-1, 40, 3}) {
    SCOPED_TRACE(write_fd);
    const ScriptRun run = RunScript(script, {}, {std::to_string(stray)}, write_fd);
    EXPECT_EQ(run.fd3_text, "012\n");
    EXPECT_TRUE(WIFEXITED(run.status));
  }
  if (runner_fd >= 0) {
    ::dup3(runner_fd, 3, (runner_flags & FD_CLOEXEC) ? O_CLOEXEC : 0);
    ::close(runner_fd);
  }
  ::close(stray);
}

TEST(SpawnProgramTest, RunsInASessionOfItsOwnWithQuietStreamsWhenAsked) {
  const std::string script =
      // (Through a variable: the shell may redirect its own descriptors
      // for a command it is about to start.)
      "streams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); echo \"$streams\" >&3; "
      "[ \"$(cut -d' ' -f6 /proc/$$/stat)\" = $$ ] && echo own session >&3";
  std::string ours;
  for (int fd = 0; fd <= 2; ++fd) {
    char target[256] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    ASSERT_GT(::readlink(link.c_str(), target, sizeof(target) - 1), 0);
    ours += std::string(target) + "\n";
  }
  SpawnOptions quiet;
  quiet.quiet_standard_streams = true;
  EXPECT_EQ(RunScript(script, quiet).fd3_text, "/dev/null\n/dev/null\n/dev/null\nown session\n");
  EXPECT_EQ(RunScript(script, {}).fd3_text, ours + "own session\n");
}

}  // namespace
}  // namespace platform
