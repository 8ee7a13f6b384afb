#ifndef CRASH_REPORT_CRASHKIT_PROCESS_HANDLE_H_
#define CRASH_REPORT_CRASHKIT_PROCESS_HANDLE_H_

#include <sys/types.h>

namespace crashkit {

// Process handles (pidfds): unlike a pid number, a handle names one process
// for as long as it is open, never a later process that got the same number.

// A handle on the process at the other end of the connected Unix socket
// `socket_fd`, taken from the connection where the kernel can give it (so it
// is the process that connected), else by the peer's pid `peer_pid`; -1
// when neither can be had.
int OpenPeerProcessHandle(int socket_fd, pid_t peer_pid);

// A handle on process `pid`, or -1.
int OpenProcessHandle(pid_t pid);

// Whether the process of `handle` has ended (it may not be reaped yet).
bool ProcessHasEnded(int handle);

// Sends `signal` to the process of `handle`; false when it has ended.
bool SignalProcess(int handle, int signal);

}  // namespace crashkit

#endif  // CRASH_REPORT_CRASHKIT_PROCESS_HANDLE_H_
