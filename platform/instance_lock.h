#ifndef PLATFORM_INSTANCE_LOCK_H_
#define PLATFORM_INSTANCE_LOCK_H_

#include <sys/types.h>

#include <optional>
#include <string>

namespace platform {

enum class InstanceLockResult {
  kAcquired,  // this process now holds the lock until it ends
  kHeldElsewhere,  // another process holds it
  kFailed,  // the lock file cannot be opened or locked
};

// The lock file of `name` in the runtime folder:
// "<UserRuntimeFolder>/<name>.lock"; "" when there is no runtime folder or
// `name` is empty or holds a "/".
std::string InstanceLockPath(const std::string& name);

// Takes the exclusive lock on the file at `path` (created when missing; a
// link or FIFO there is replaced, never followed), waiting up to `wait_ms`
// milliseconds for a holder to let go (0: answer at once). Once acquired
// the lock is held until the process ends, however it ends; the descriptor
// is not passed on to child processes. A process that calls again for the same path gets
// kHeldElsewhere, since it holds the lock already. The holder writes into
// the file who it is (pid, start time, program path) and where it can be
// found (its runtime folder and the X display of its windows).
InstanceLockResult AcquireLockFile(const std::string& path, int wait_ms = 0);

// The process that holds a lock, as it recorded itself.
struct LockHolder {
  pid_t pid = 0;
  unsigned long long start_time = 0;  // as ProcessEntry::start_time
  std::string exe_path;
  std::string runtime_folder;  // its UserRuntimeFolder; "" when it had none
  // The X display its windows go to (a DISPLAY value); "" when they go to
  // none: it has no DISPLAY, or the toolkit is set to prefer Wayland.
  std::string display;
};

// Who holds the lock of the file at `path`; nothing when it is not held, or
// its record is missing (not written yet) or damaged.
std::optional<LockHolder> LockFileHolder(const std::string& path);

}  // namespace platform

#endif  // PLATFORM_INSTANCE_LOCK_H_
