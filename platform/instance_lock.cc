#include "platform/instance_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/directory.h"
#include "platform/private_folder.h"
#include "platform/user_folders.h"

namespace platform {
namespace {


// $XDG_RUNTIME_DIR when it is an absolute path to a private folder, else "".
std::string XdgRuntimeFolder() {
  const char* xdg = ::getenv("XDG_RUNTIME_DIR");
  return xdg && xdg[0] == '/' && IsPrivateFolder(xdg, ::geteuid()) ? xdg : std::string();
}

void SleepMs(int ms) {
  struct timespec ts {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace

std::string UserRuntimeFolder() {
  const std::string runtime = XdgRuntimeFolder();
  if (!runtime.empty()) return runtime;
  const std::string fallback = TempFolder() + "/zumova-" + std::to_string(::geteuid());
  if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
  return IsPrivateFolder(fallback, ::geteuid()) ? fallback : std::string();
}

std::string InstanceLockFolder() {
  const std::string runtime = XdgRuntimeFolder();
  if (!runtime.empty()) return runtime;
  // Not the shared temporary folder: another user could make the folder
  // there first, and the program would never start. The user's own data
  // folder is beyond other users' reach.
  const std::string fallback = UserDataFolder() + "/zumova-runtime";
  if (CreateDirectoryTree(fallback, 0700) != 0) return std::string();
  return IsPrivateFolder(fallback, ::geteuid()) ? fallback : std::string();
}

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
  const std::string folder = InstanceLockFolder();
  if (folder.empty() || name.empty() || name.find('/') != std::string::npos) {
    return InstanceLockResult::kFailed;
  }
  return AcquireLockFile(folder + "/" + name + ".lock", wait_ms);
}

}  // namespace platform
