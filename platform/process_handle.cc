#include "platform/process_handle.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process_stat.h"
#include "platform/socket_peer.h"

#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77
#endif

namespace platform {

// Through syscall(2): not every C library declares the pidfd calls. Both
// pidfd_open and SO_PEERPIDFD answer close-on-exec pidfds.

ProcessHandle::~ProcessHandle() { Close(); }

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept : fd_(other.fd_), pid_(other.pid_) {
  other.fd_ = -1;
  other.pid_ = 0;
}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    pid_ = other.pid_;
    other.fd_ = -1;
    other.pid_ = 0;
  }
  return *this;
}

void ProcessHandle::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  pid_ = 0;
}

ProcessHandle ProcessHandle::Open(pid_t pid) {
  if (pid <= 0) {
    errno = EINVAL;
    return ProcessHandle();
  }
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  return fd < 0 ? ProcessHandle() : ProcessHandle(fd, pid);
}

ProcessHandle ProcessHandle::OpenIfStartedAt(pid_t pid, unsigned long long start_time) {
  // 0 is what an unreadable start time reads as: it would match any
  // process that ended meanwhile.
  if (start_time == 0) {
    errno = EINVAL;
    return ProcessHandle();
  }
  ProcessHandle handle = Open(pid);
  if (!handle.valid()) return handle;
  // The pidfd holds the process that had the pid when it was opened; if
  // that one still reads as starting at `start_time`, it is the one meant.
  if (ProcessStartTime(pid) != start_time) {
    handle.Close();
    errno = ESRCH;
  }
  return handle;
}

ProcessHandle ProcessHandle::OpenPeer(int socket_fd) {
  PeerIdentity peer;
  errno = 0;
  if (!GetPeerIdentity(socket_fd, &peer)) {
    if (errno == 0) errno = ESRCH;
    return ProcessHandle();
  }
  int fd = -1;
  socklen_t size = sizeof fd;
  if (::getsockopt(socket_fd, SOL_SOCKET, SO_PEERPIDFD, &fd, &size) == 0) {
    if (size == sizeof fd && fd >= 0) return ProcessHandle(fd, peer.pid);
    errno = EPROTO;
    return ProcessHandle();
  }
  // Only a kernel that cannot tell is asked by pid; any other failure (the
  // peer has ended, ESRCH) is final, as its pid may name another process.
  if (errno != ENOPROTOOPT) return ProcessHandle();
  return Open(peer.pid);
}

ProcessHandle ProcessHandle::Adopt(int pidfd, pid_t pid) {
  if (pidfd < 0) {
    errno = EBADF;
    return ProcessHandle();
  }
  return ProcessHandle(pidfd, pid);
}

ProcessHandle ProcessHandle::Duplicate() const {
  if (fd_ < 0) {
    errno = EBADF;
    return ProcessHandle();
  }
  const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  return fd < 0 ? ProcessHandle() : ProcessHandle(fd, pid_);
}

bool ProcessHandle::Signal(int signal) const {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  return ::syscall(SYS_pidfd_send_signal, fd_, signal, nullptr, 0) == 0;
}

bool ProcessHandle::HasEnded() const {
  return WaitForEnd(Deadline::After(std::chrono::milliseconds(0)));
}

bool ProcessHandle::WaitForEnd(const Deadline& deadline) const {
  if (fd_ < 0) return true;
  // A pidfd turns readable when its process ends. A failed poll means the
  // handle itself is unusable: its process counts as gone, not as running.
  struct pollfd p = {fd_, POLLIN, 0};
  return PollUntil(&p, 1, deadline) != 0;
}

}  // namespace platform
