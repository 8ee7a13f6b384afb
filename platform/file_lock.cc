#include "platform/file_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/regular_file.h"

namespace platform {
namespace {

// Removes what stands at `path` when it is neither a regular file nor a
// folder, under the flock of its folder (which nothing else locks), looking
// again under it. False with errno when the folder cannot be opened or the
// thing cannot be removed.
bool RemoveNonRegular(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  int locked;
  do {
    locked = ::flock(dir, LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  struct stat st {};
  bool removed = true;
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode) &&
      !S_ISDIR(st.st_mode)) {
    removed = ::unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT;
  }
  const int error = errno;
  ::close(dir);  // lets go of the folder's lock
  errno = error;
  return removed;
}

// The lock file at `path`, made when missing and, with kReplace, made anew
// in place of anything but a regular file or a folder; -1 with errno.
int OpenLockFile(const std::string& path, FileLock::NotRegular not_regular) {
  struct stat st {};
  if (not_regular == FileLock::NotRegular::kReplace && ::lstat(path.c_str(), &st) == 0 &&
      !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !RemoveNonRegular(path)) {
    return -1;
  }
  return OpenRegularFile(path, O_RDWR | O_CREAT, 0600);
}

}  // namespace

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

FileLock::OpenFileLock FileLock::LockOpenFile(int fd, int dir_fd, const std::string& name) {
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) return errno == EWOULDBLOCK ? OpenFileLock::kBusy : OpenFileLock::kUnsupported;
  struct stat held {};
  struct stat named {};
  if (::fstat(fd, &held) != 0 ||
      ::fstatat(dir_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
    return OpenFileLock::kGone;
  }
  return OpenFileLock::kHeld;
}

FileLock FileLock::Acquire(const std::string& path, const Deadline& deadline,
                           NotRegular not_regular) {
  FileLock lock;
  int fd = OpenLockFile(path, not_regular);
  // flock(2) has no time limit of its own, and a signal to cut a blocking
  // one short would reach the whole process: the lock is tried again every
  // kRetryMs instead, each try a single system call.
  while (fd >= 0) {
    switch (LockOpenFile(fd, AT_FDCWD, path)) {
      case OpenFileLock::kHeld:
        lock.fd_ = fd;
        return lock;
      case OpenFileLock::kGone:
        // Locked a file the name no longer names: the one it names now is
        // the lock.
        ::close(fd);
        fd = OpenLockFile(path, not_regular);
        continue;
      case OpenFileLock::kBusy:
        if (!deadline.Passed()) {
          const int64_t pause = std::min<int64_t>(kRetryMs, deadline.Remaining().count());
          ::poll(nullptr, 0, static_cast<int>(pause));  // a signal only ends it early
          continue;
        }
        errno = EWOULDBLOCK;
        break;
      case OpenFileLock::kUnsupported:
        break;
    }
    const int error = errno;
    ::close(fd);
    errno = error;
    fd = -1;
  }
  lock.error_ = errno;
  return lock;
}

FileLock FileLock::TryAcquire(const std::string& path) {
  return Acquire(path, Deadline::After(std::chrono::milliseconds(0)));
}

bool FileLock::held_elsewhere() const { return fd_ < 0 && error_ == EWOULDBLOCK; }

void FileLock::HoldUntilExit() { fd_ = -1; }

}  // namespace platform
