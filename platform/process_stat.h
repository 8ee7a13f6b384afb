#ifndef PLATFORM_PROCESS_STAT_H_
#define PLATFORM_PROCESS_STAT_H_

#include <sys/types.h>

namespace platform {

// What the kernel's status line of a process (/proc/<pid>/stat) tells.
struct ProcessStat {
  char state = 0;  // "R", "S", "T" when stopped, "Z" ...
  pid_t parent_pid = 0;
  unsigned long flags = 0;  // the kernel's per-process flags
  // When it started (clock ticks since boot): with the pid, tells the
  // process apart from a later one that got the same pid.
  unsigned long long start_time = 0;
};

// The kernel's per-process flag set once the process has begun to exit.
inline constexpr unsigned long kProcessExitingFlag = 0x4;

// The status of process `pid`; false when it cannot be read (it is gone).
bool ReadProcessStat(pid_t pid, ProcessStat* stat);

// When process `pid` started (as ProcessStat::start_time); 0 when it
// cannot be read (the process is gone).
unsigned long long ProcessStartTime(pid_t pid);

}  // namespace platform

#endif  // PLATFORM_PROCESS_STAT_H_
