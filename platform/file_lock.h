#ifndef PLATFORM_FILE_LOCK_H_
#define PLATFORM_FILE_LOCK_H_

#include <string>

#include "platform/deadline.h"

namespace platform {

// An exclusive flock(2) on a lock file, held while the object lives (or, after
// HoldUntilExit, until the process ends, however it ends). The file is made
// when missing (mode 0600) and must be a regular file: a symbolic link or a
// FIFO in its place is refused, never followed or waited on. Its fd is not
// passed on to programs this process starts. Locks are per open file, so a
// second FileLock on the same file in this process is refused like any
// other. Move-only.
class FileLock {
 public:
  // Holds nothing.
  FileLock() = default;
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Takes the lock on `path`, waiting until `deadline` for a holder to let
  // go; a holder that does is seen within kRetryMs.
  static FileLock Acquire(const std::string& path, const Deadline& deadline);
  // Takes the lock only if no one holds it now.
  static FileLock TryAcquire(const std::string& path);

  // How often a waiting Acquire tries again.
  static constexpr int kRetryMs = 10;

  bool held() const { return fd_ >= 0; }
  // Another holder kept the lock until the deadline.
  bool held_elsewhere() const;
  // errno of the failure (EWOULDBLOCK when held elsewhere); 0 while held.
  int error() const { return error_; }
  // The locked file, for what its holder writes into it; -1 unless held.
  int fd() const { return fd_; }

  // Keeps the lock until the process ends: the fd is left open on purpose
  // and this object holds nothing any more.
  void HoldUntilExit();

 private:
  void Release();

  int fd_ = -1;
  int error_ = 0;
};

}  // namespace platform

#endif  // PLATFORM_FILE_LOCK_H_
