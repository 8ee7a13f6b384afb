#ifndef PLATFORM_FILE_LOCK_H_
#define PLATFORM_FILE_LOCK_H_

#include <string>

#include "platform/deadline.h"

namespace platform {

// An exclusive flock(2) on a lock file, held while the object lives (or, after
// HoldUntilExit, until the process ends, however it ends). The file is made
// when missing (mode 0600) and must be a regular file: anything else in its
// place (a symbolic link, a FIFO) is never followed, opened or waited on, but
// refused or, when asked, replaced by a new regular file (a link's target is
// left as it is). Its fd is not passed on to programs this process starts. Locks are
// per open file, so a second FileLock on the same file in this process is
// refused like any other. Move-only.
class FileLock {
 public:
  // Holds nothing.
  FileLock() = default;
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // What Acquire does with anything but a regular file or a folder at the
  // lock's name.
  enum class NotRegular {
    kRefuse,  // fails (ELOOP for a link, EINVAL for a FIFO)
    kReplace,  // removes it and makes the lock file in its place
  };
  // Takes the lock on `path`, waiting until `deadline` for a holder to let
  // go; a holder that does is seen within kRetryMs. The lock taken is the
  // one of the file the path names once it is held. Replacers hold the flock
  // of the lock's folder meanwhile and look again under it, so none of them
  // ever removes a regular file another has just made.
  static FileLock Acquire(const std::string& path, const Deadline& deadline,
                          NotRegular not_regular = NotRegular::kRefuse);
  // Takes the lock only if no one holds it now.
  static FileLock TryAcquire(const std::string& path);

  // What locking an open file found.
  enum class OpenFileLock {
    kHeld,  // the lock is taken and the name still names the locked file
    kBusy,  // another open of the file holds the lock
    kGone,  // the name was removed or now names another file
    kUnsupported,  // the file system gives no such lock (errno tells)
  };
  // Takes the exclusive lock of the open file `fd` without waiting, then
  // checks that `name` (in the folder open as `dir_fd`, or AT_FDCWD for a
  // path) still names that very file (same device and inode), without
  // following a link. The check closes the gap between opening a file by
  // its name and locking it, in which the name may have been removed or
  // given to another file. The fd stays the caller's; the lock lasts until
  // every descriptor of that open file is closed.
  static OpenFileLock LockOpenFile(int fd, int dir_fd, const std::string& name);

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
