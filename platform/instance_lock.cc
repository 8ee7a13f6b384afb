#include "platform/instance_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <sstream>

#include "platform/module_folder.h"
#include "platform/process_list.h"
#include "platform/runtime_folder.h"
#include "platform/write_all.h"

namespace platform {
namespace {

void SleepMs(int ms) {
  struct timespec ts {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// Writes who holds the lock into the locked file, so that a process that
// finds it held can tell which process that is.
void RecordHolder(int fd) {
  const pid_t self = ::getpid();
  const std::string text = std::to_string(self) + " " + std::to_string(ProcessStartTime(self)) +
                           " " + ExecutablePath() + "\n";
  if (::ftruncate(fd, 0) == 0) WriteAll(fd, text.data(), text.size());
}

std::string LockFilePath(const std::string& name) {
  const std::string folder = UserRuntimeFolder();
  if (folder.empty() || name.empty() || name.find('/') != std::string::npos) return std::string();
  return folder + "/" + name + ".lock";
}

}  // namespace

InstanceLockResult AcquireLockFile(const std::string& path, int wait_ms) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return InstanceLockResult::kFailed;
  constexpr int kStepMs = 20;
  for (int waited = 0;; waited += kStepMs) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // Deliberately never closed: the kernel lets go when the process ends.
      RecordHolder(fd);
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
  const std::string path = LockFilePath(name);
  return path.empty() ? InstanceLockResult::kFailed : AcquireLockFile(path, wait_ms);
}

std::optional<LockHolder> LockFileHolder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // Only a held lock has a holder; a file left by an ended one has none.
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  char buffer[4096 + 64];
  const ssize_t n = held ? ::pread(fd, buffer, sizeof buffer - 1, 0) : -1;
  ::close(fd);
  if (n <= 0) return std::nullopt;
  std::istringstream in(std::string(buffer, static_cast<size_t>(n)));
  LockHolder holder;
  long long pid = 0;
  if (!(in >> pid >> holder.start_time) || pid <= 0 || in.get() != ' ' ||
      !std::getline(in, holder.exe_path) || holder.exe_path.empty()) {
    return std::nullopt;
  }
  holder.pid = static_cast<pid_t>(pid);
  return holder;
}

std::optional<LockHolder> InstanceLockHolder(const std::string& name) {
  const std::string path = LockFilePath(name);
  return path.empty() ? std::nullopt : LockFileHolder(path);
}

}  // namespace platform
