#ifndef SUBPROCESS_HOMEWORK_HOMEWORK_ENTRY_LOCK_H_
#define SUBPROCESS_HOMEWORK_HOMEWORK_ENTRY_LOCK_H_

#include <string>

// A download's temporary file and an unpack's staging folder are owned by
// whoever holds the exclusive flock on them. Every web process runs homework
// jobs in the same folder, and a process that dies leaves its entries
// behind: a lock, unlike a list of running jobs, holds across processes and
// goes with its holder, so a sweep removes exactly what it can lock.
enum class EntryLock {
  kHeld,         // the lock is taken and the name still names the locked file
  kBusy,         // another open of the file holds the lock
  kGone,         // the name was removed or now names another file
  kUnsupported,  // the file system gives no such lock (nobody can hold one)
};

// Takes the exclusive lock of the open file `fd` without waiting, then
// checks that `name` (in the folder open as `dir_fd`, or AT_FDCWD for a
// path) still names that very file, without following a link. The check
// closes the gap between a file's creation and its lock, in which a sweep
// may take the new file for a dead one's and remove it. The lock lasts
// until every descriptor of that open file is closed.
EntryLock LockEntry(int fd, int dir_fd, const std::string& name);

#endif  // SUBPROCESS_HOMEWORK_HOMEWORK_ENTRY_LOCK_H_
