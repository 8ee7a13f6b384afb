#ifndef PLATFORM_PROCESS_LIST_H_
#define PLATFORM_PROCESS_LIST_H_

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace platform {

// One running process as /proc shows it.
struct ProcessEntry {
  pid_t pid = 0;
  pid_t parent_pid = 0;
  // When it started (clock ticks since boot): with the pid, tells the
  // process apart from a later one that got the same pid.
  unsigned long long start_time = 0;
  uid_t uid = 0;
  // Its state letter ("R", "S", "T" when stopped, ...); 0 when unread.
  char state = 0;
  // Full path of its executable; "" when it cannot be read (another user's
  // process, a kernel thread). A replaced or deleted file keeps the path it
  // was started from.
  std::string exe_path;
};

// Every process in /proc at the moment of the call; empty when /proc cannot
// be read. Processes that end while the list is made are left out.
std::optional<std::vector<ProcessEntry>> SnapshotProcesses();

// The part of `path` after its last "/" (all of it without one).
std::string FileNameOfPath(const std::string& path);

// Whether two file names are equal, ASCII letters compared ignoring case.
bool FileNamesEqualIgnoringCase(const std::string& a, const std::string& b);

// Whether the process in the entry has ended or begun to end (a kill
// reached it): it runs none of its own code any more. A pid reused by a
// newer process counts as ended.
bool ProcessEnding(const ProcessEntry& process);

// Ends the process at once (SIGKILL), provided it is still the one in the
// entry (same pid and start time): a pid reused by a newer process is
// left alone. False when it cannot be signalled (it is gone, or belongs to
// another user).
bool TerminateProcess(const ProcessEntry& process);

}  // namespace platform

#endif  // PLATFORM_PROCESS_LIST_H_
