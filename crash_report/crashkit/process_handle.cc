#include "crash_report/crashkit/process_handle.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77
#endif

namespace crashkit {

int OpenPeerProcessHandle(int socket_fd, pid_t peer_pid) {
  int handle = -1;
  socklen_t size = sizeof handle;
  if (::getsockopt(socket_fd, SOL_SOCKET, SO_PEERPIDFD, &handle, &size) == 0 &&
      size == sizeof handle && handle >= 0) {
    return handle;
  }
  // Only kernels that cannot tell (before 6.5) are asked by number; a
  // peer that has ended by then is refused, as its number may already
  // name another process.
  if (errno != ENOPROTOOPT) return -1;
  return OpenProcessHandle(peer_pid);
}

int OpenProcessHandle(pid_t pid) {
  if (pid <= 0) return -1;
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

bool ProcessHasEnded(int handle) {
  pollfd p{handle, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, 0);
  } while (r < 0 && errno == EINTR);
  return r != 0;
}

bool SignalProcess(int handle, int signal) {
  return ::syscall(SYS_pidfd_send_signal, handle, signal, nullptr, 0) == 0;
}

}  // namespace crashkit
