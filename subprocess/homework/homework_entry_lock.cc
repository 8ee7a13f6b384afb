/*
 * Locks an open file without waiting, retrying only on interrupts, then compares the device and
 * inode of the descriptor and the name, so a removed or replaced name reads as kGone.
 */
#include "subprocess/homework/homework_entry_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

EntryLock LockEntry(int fd, int dir_fd, const std::string& name) {
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) return errno == EWOULDBLOCK ? EntryLock::kBusy : EntryLock::kUnsupported;
  struct stat held {}, named {};
  if (::fstat(fd, &held) != 0 ||
      ::fstatat(dir_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
    return EntryLock::kGone;
  }
  return EntryLock::kHeld;
}
