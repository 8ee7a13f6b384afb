#include "platform/file_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/regular_file.h"

namespace platform {

FileLock::~FileLock() { Release(); }

FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_), error_(other.error_) {
  other.fd_ = -1;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = other.fd_;
    error_ = other.error_;
    other.fd_ = -1;
  }
  return *this;
}

void FileLock::Release() {
  // Closing the only fd of the open file lets go of its lock.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

FileLock FileLock::Acquire(const std::string& path, const Deadline& deadline) {
  FileLock lock;
  const int fd = OpenRegularFile(path, O_RDWR | O_CREAT, 0600);
  if (fd < 0) {
    lock.error_ = errno;
    return lock;
  }
  // flock(2) has no time limit of its own, and a signal to cut a blocking
  // one short would reach the whole process: the lock is tried again every
  // kRetryMs instead, each try a single system call.
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      lock.fd_ = fd;
      return lock;
    }
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK || deadline.Passed()) {
      ::close(fd);
      lock.error_ = error;
      return lock;
    }
    const int64_t pause = std::min<int64_t>(kRetryMs, deadline.RemainingMs());
    ::poll(nullptr, 0, static_cast<int>(pause));  // a signal only ends it early
  }
}

FileLock FileLock::TryAcquire(const std::string& path) {
  return Acquire(path, Deadline::AfterMs(0));
}

bool FileLock::held_elsewhere() const { return fd_ < 0 && error_ == EWOULDBLOCK; }

void FileLock::HoldUntilExit() { fd_ = -1; }

}  // namespace platform
