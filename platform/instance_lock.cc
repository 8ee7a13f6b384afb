#include "platform/instance_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include "platform/runtime_folder.h"

namespace platform {
namespace {

void SleepMs(int ms) {
  struct timespec ts {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace

InstanceLockResult AcquireLockFile(const std::string& path, int wait_ms) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return InstanceLockResult::kFailed;
  constexpr int kStepMs = 20;
  for (int waited = 0;; waited += kStepMs) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // Deliberately never closed: the kernel lets go when the process ends.
      return InstanceLockResult::kAcquired;
    }
    const int err = errno;
    if (err == EINTR) continue;
    if (err != EWOULDBLOCK || waited >= wait_ms) {
      ::close(fd);
      return err == EWOULDBLOCK ? InstanceLockResult::kHeldElsewhere
                                : InstanceLockResult::kFailed;
    }
    SleepMs(kStepMs);
  }
}

InstanceLockResult AcquireInstanceLock(const std::string& name, int wait_ms) {
  const std::string folder = UserRuntimeFolder();
  if (folder.empty() || name.empty() || name.find('/') != std::string::npos) {
    return InstanceLockResult::kFailed;
  }
  return AcquireLockFile(folder + "/" + name + ".lock", wait_ms);
}

}  // namespace platform
