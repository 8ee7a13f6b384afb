// Which processes make up the instance that holds the single-instance lock.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "app/single_instance.h"

namespace {

constexpr uid_t kUser = 1000;
constexpr pid_t kSelf = 50;

platform::ProcessEntry Entry(pid_t pid, pid_t parent, unsigned long long start,
                             const std::string& exe, uid_t uid = kUser) {
  platform::ProcessEntry e;
  e.pid = pid;
  e.parent_pid = parent;
  e.start_time = start;
  e.uid = uid;
  e.exe_path = exe;
  return e;
}

platform::LockHolder Holder(pid_t pid, unsigned long long start, const std::string& exe) {
  platform::LockHolder holder;
  holder.pid = pid;
  holder.start_time = start;
  holder.exe_path = exe;
  return holder;
}

// Two instances of the program on two displays, each with its crash handler
// (the program itself), a crash-report server, an updater, a browser the
// user opened from the class, and the engine's web process.
const std::vector<platform::ProcessEntry> kProcesses = {
    Entry(10, 1, 100, "/opt/a/zumova"),  // instance of this lock
    Entry(11, 10, 101, "/opt/a/zumova"),  // its crash handler
    Entry(12, 10, 102, "/home/u/run/zumova_update_x/zumova_crash_report"),
    Entry(13, 10, 103, "/home/u/run/zumova_update_x/worker_1/ZumovaUpdate"),
    Entry(14, 10, 104, "/usr/bin/firefox"),
    Entry(15, 14, 105, "/opt/a/zumova"),  // below something else
    Entry(16, 10, 106, "/usr/lib/webkit/WebKitWebProcess"),
    Entry(20, 1, 200, "/opt/b/zumova"),  // the other display's instance
    Entry(21, 20, 201, "/opt/b/zumova"),
    Entry(22, 20, 202, "/home/u/run/zumova_update_y/zumova_crash_report"),
    Entry(30, 10, 300, "/opt/a/zumova", 0),  // another user's
    Entry(kSelf, 1, 500, "/opt/c/ZUMOVA"),
};

TEST(InstanceProcessesTest, OnlyTheHolderOfThisLockAndWhatItStarted) {
  const platform::LockHolder holder = Holder(10, 100, "/opt/a/zumova");
  EXPECT_EQ(InstanceProcesses(kProcesses, holder, "ZUMOVA", kSelf, kUser),
            (std::set<pid_t>{10, 11, 12}));
}

TEST(InstanceProcessesTest, NothingWhenTheRecordDoesNotNameARunningInstance) {
  struct Case {
    const char* what;
    std::optional<platform::LockHolder> holder;
    const char* own_name;
  } cases[] = {
      {"no holder", std::nullopt, "zumova"},
      {"the number now belongs to a newer process", Holder(10, 99, "/opt/a/zumova"), "zumova"},
      {"the process runs another program now", Holder(10, 100, "/opt/x/zumova"), "zumova"},
      {"a program of another name", Holder(10, 100, "/opt/a/zumova"), "other"},
      {"the process is gone", Holder(99, 100, "/opt/a/zumova"), "zumova"},
      {"this process itself", Holder(kSelf, 500, "/opt/c/ZUMOVA"), "zumova"},
      {"another user's process", Holder(30, 300, "/opt/a/zumova"), "zumova"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(InstanceProcesses(kProcesses, c.holder, c.own_name, kSelf, kUser).empty())
        << c.what;
  }
}

}  // namespace
