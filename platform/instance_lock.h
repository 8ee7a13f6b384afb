#ifndef PLATFORM_INSTANCE_LOCK_H_
#define PLATFORM_INSTANCE_LOCK_H_

#include <sys/types.h>

#include <optional>
#include <string>

namespace platform {

enum class InstanceLockResult {
  kAcquired,       // this process now holds the lock until it ends
  kHeldElsewhere,  // another process holds it
  kFailed,         // the lock file cannot be opened or locked
};

// Takes the exclusive lock on the file "<UserRuntimeFolder>/<name>.lock"
// (created when missing), waiting up to `wait_ms` milliseconds for a holder
// to let go (0: answer at once). Once acquired the lock is held until the
// process ends, however it ends; the descriptor is not passed on to child
// processes. A process that calls again for the same name gets
// kHeldElsewhere, since it holds the lock already. The holder writes its
// pid, start time and program path into the file.
InstanceLockResult AcquireInstanceLock(const std::string& name, int wait_ms = 0);

// The same on a lock file at an explicit path.
InstanceLockResult AcquireLockFile(const std::string& path, int wait_ms = 0);

// The process that holds a lock, as it recorded itself.
struct LockHolder {
  pid_t pid = 0;
  unsigned long long start_time = 0;  // as ProcessEntry::start_time
  std::string exe_path;
};

// Who holds the lock of `name` (or of the file at `path`); nothing when it
// is not held or its holder has not recorded itself (yet).
std::optional<LockHolder> InstanceLockHolder(const std::string& name);
std::optional<LockHolder> LockFileHolder(const std::string& path);

}  // namespace platform

#endif  // PLATFORM_INSTANCE_LOCK_H_
