#ifndef PLATFORM_INSTANCE_LOCK_H_
#define PLATFORM_INSTANCE_LOCK_H_

#include <string>

namespace platform {

// The user's private runtime folder: $XDG_RUNTIME_DIR when it is an absolute
// path to a folder owned by this user and closed to others; otherwise
// "<temp folder>/zumova-<uid>", created with mode 0700 when missing and used
// only when it is a real folder (not a link) owned by this user with mode
// 0700. "" when no such folder can be had.
std::string UserRuntimeFolder();

// Where the instance locks live: $XDG_RUNTIME_DIR as above; otherwise
// "<user data folder>/zumova-runtime" (created with any missing parents,
// mode 0700, and used only when private as above), a folder no other user
// can have made first. "" when no such folder can be had.
std::string InstanceLockFolder();

enum class InstanceLockResult {
  kAcquired,       // this process now holds the lock until it ends
  kHeldElsewhere,  // another process holds it
  kFailed,         // the lock file cannot be opened or locked
};

// Takes the exclusive lock on the file "<InstanceLockFolder>/<name>.lock"
// (created when missing), waiting up to `wait_ms` milliseconds for a holder
// to let go (0: answer at once). Once acquired the lock is held until the
// process ends, however it ends; the descriptor is not passed on to child
// processes. A process that calls again for the same name gets
// kHeldElsewhere, since it holds the lock already.
InstanceLockResult AcquireInstanceLock(const std::string& name, int wait_ms = 0);

// The same on a lock file at an explicit path.
InstanceLockResult AcquireLockFile(const std::string& path, int wait_ms = 0);

}  // namespace platform

#endif  // PLATFORM_INSTANCE_LOCK_H_
