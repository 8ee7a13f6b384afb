#ifndef PLATFORM_PROCESS_HANDLE_H_
#define PLATFORM_PROCESS_HANDLE_H_

#include <sys/types.h>

#include "platform/deadline.h"

namespace platform {

// A handle on one process: a pidfd, which names that process for as long as
// it is open, never a later one that got the same pid. Move-only; the pidfd
// is closed with the handle and is not passed on to programs this process
// starts. Reaping a child (waitpid) stays with its parent's code: a handle
// tells that a process has ended, not how.
class ProcessHandle {
 public:
  // Names no process.
  ProcessHandle() = default;
  ~ProcessHandle();
  ProcessHandle(ProcessHandle&& other) noexcept;
  ProcessHandle& operator=(ProcessHandle&& other) noexcept;
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;

  // The process that has `pid` now. Safe only where the pid cannot have
  // been reused (an unreaped child of this process); see OpenIfStartedAt.
  // Empty, with errno, when there is none.
  static ProcessHandle Open(pid_t pid);
  // The process `pid` only if it is still the one that started at
  // `start_time` (as ProcessEntry::start_time): a pid reused since names a
  // newer process, which is refused (ESRCH). The start time is read after
  // the pidfd is open, so a reuse between the two cannot slip through.
  static ProcessHandle OpenIfStartedAt(pid_t pid, unsigned long long start_time);
  // The process at the other end of the connected Unix socket `socket_fd`:
  // the one that connected (or made the socket pair), as the kernel recorded
  // it, even if it has passed the socket on. Kernels before 6.5 cannot give
  // that (SO_PEERPIDFD); there the peer's pid (SO_PEERCRED) is opened, so
  // a peer that has ended may be mistaken for a newer process of its pid.
  static ProcessHandle OpenPeer(int socket_fd);
  // Takes over `pidfd`, a pidfd of process `pid` that came from elsewhere
  // (inherited at a known fd, received over a socket): the handle closes
  // it. Allocates nothing, so a child forked from a threaded process may
  // use it. Empty, with EBADF, for a negative fd.
  static ProcessHandle Adopt(int pidfd, pid_t pid);

  bool valid() const { return fd_ >= 0; }
  // The pidfd, for poll sets and for handing on; -1 when empty.
  int fd() const { return fd_; }
  // The pid the process had when it was opened; 0 when empty.
  pid_t pid() const { return pid_; }
  // A second handle on the same process (its own pidfd); empty, with
  // errno, when the pidfd cannot be duplicated.
  ProcessHandle Duplicate() const;

  // Sends `signal`; false with errno (ESRCH once the process has been
  // reaped; an ended, unreaped one still takes signals, to no effect).
  bool Signal(int signal) const;
  // Whether the process has ended (unreaped or not). Never waits. An empty
  // handle has ended.
  bool HasEnded() const;
  // Waits until the process has ended or `deadline` has passed; whether it
  // has ended. To wait on several, wait on each in turn with one deadline.
  bool WaitForEnd(const Deadline& deadline) const;

 private:
  ProcessHandle(int fd, pid_t pid) : fd_(fd), pid_(pid) {}
  void Close();

  int fd_ = -1;
  pid_t pid_ = 0;
};

}  // namespace platform

#endif  // PLATFORM_PROCESS_HANDLE_H_
