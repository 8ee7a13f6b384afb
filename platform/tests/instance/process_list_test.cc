#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "platform/module_folder.h"
#include "platform/process_list.h"
#include "platform/process_stat.h"

namespace {

TEST(ProcessListTest, SnapshotHoldsThisProcessAndAChild) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The child may not have reached exec yet; its entry is only checked for
  // presence and owner.
  auto list = platform::SnapshotProcesses();
  ASSERT_TRUE(list.has_value());
  auto find = [&](pid_t pid) {
    return std::find_if(list->begin(), list->end(),
                        [pid](const platform::ProcessEntry& e) { return e.pid == pid; });
  };
  auto self = find(::getpid());
  ASSERT_NE(self, list->end());
  EXPECT_EQ(self->uid, ::getuid());
  EXPECT_EQ(self->exe_path, platform::ExecutablePath());
  ASSERT_NE(find(child), list->end());
  const platform::ProcessEntry* started = &*find(child);
  EXPECT_EQ(started->uid, ::getuid());
  EXPECT_EQ(started->parent_pid, ::getpid());
  EXPECT_EQ(started->start_time, platform::ProcessStartTime(child));
  EXPECT_GE(started->start_time, self->start_time);

  // An entry whose start time is not the running process's names another
  // process that had the pid: it is left alone.
  platform::ProcessEntry earlier = *started;
  earlier.start_time -= 1;
  EXPECT_FALSE(platform::TerminateProcess(earlier));
  EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), 0) << "still running";

  // The state letter: running for the process taking the snapshot,
  // stopped for a child stopped by a signal.
  EXPECT_EQ(self->state, 'R');
  ASSERT_EQ(::kill(child, SIGSTOP), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status));
  auto later = platform::SnapshotProcesses();
  ASSERT_TRUE(later.has_value());
  auto stopped = std::find_if(later->begin(), later->end(),
                              [child](const platform::ProcessEntry& e) { return e.pid == child; });
  ASSERT_NE(stopped, later->end());
  EXPECT_EQ(stopped->state, 'T');
  // Stopped is not ending; an entry whose pid was taken again is.
  EXPECT_FALSE(platform::ProcessEnding(*started));
  EXPECT_TRUE(platform::ProcessEnding(earlier));

  EXPECT_TRUE(platform::TerminateProcess(*started));
  // Ended but not reaped yet, then reaped.
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
  EXPECT_TRUE(platform::ProcessEnding(*started));
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(platform::ProcessEnding(*started));
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  EXPECT_FALSE(platform::TerminateProcess(*started));
  EXPECT_FALSE(platform::TerminateProcess(platform::ProcessEntry{}));
}

TEST(ProcessListTest, FileNames) {
  EXPECT_EQ(platform::FileNameOfPath("/opt/app/zumova"), "zumova");
  EXPECT_EQ(platform::FileNameOfPath("zumova"), "zumova");
  EXPECT_EQ(platform::FileNameOfPath("/opt/app/"), "");
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"zumova", "ZUMOVA", true},
      {"Zumova", "zumova", true},
      {"zumova", "zumova2", false},
      {"zumova", "zumovb", false},
      {"", "", true},
      {"zumova ", "zumova", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::FileNamesEqualIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
  }
}

}  // namespace
