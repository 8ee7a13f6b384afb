#include "platform/instance_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <sstream>

#include "platform/deadline.h"
#include "platform/file_lock.h"
#include "platform/module_folder.h"
#include "platform/process_stat.h"
#include "platform/regular_file.h"
#include "platform/runtime_folder.h"
#include "platform/write_all.h"

namespace platform {
namespace {

constexpr char kRuntimeKey[] = "runtime ";
constexpr char kDisplayKey[] = "display ";

std::string Env(const char* name) {
  const char* value = ::getenv(name);
  return value ? value : "";
}

// Where this process's windows will go, told before the toolkit picks its
// backend the way it will: the first one GDK_BACKEND lists, else Wayland
// when a Wayland display is named, else X.
std::string WindowDisplay() {
  const std::string backend = Env("GDK_BACKEND");
  const bool x11 = backend.empty() ? Env("WAYLAND_DISPLAY").empty()
                                   : backend.substr(0, backend.find(',')) == "x11";
  return x11 ? Env("DISPLAY") : std::string();
}

// Writes who holds the lock, and where it can be found, into the locked
// file. A newline inside a value leaves a record that readers reject.
void RecordHolder(int fd) {
  const pid_t self = ::getpid();
  const std::string text = std::to_string(self) + " " + std::to_string(ProcessStartTime(self)) +
                           " " + ExecutablePath() + "\n" + kRuntimeKey + UserRuntimeFolder() +
                           "\n" + kDisplayKey + WindowDisplay() + "\n";
  if (::ftruncate(fd, 0) == 0) WriteAll(fd, text.data(), text.size());
}

// One line "<key><value>" of a record.
bool ReadKeyedLine(std::istream& in, const std::string& key, std::string* value) {
  std::string line;
  if (!std::getline(in, line) || in.eof() || line.compare(0, key.size(), key) != 0) return false;
  *value = line.substr(key.size());
  return true;
}

}  // namespace

std::string InstanceLockPath(const std::string& name) {
  const std::string folder = UserRuntimeFolder();
  if (folder.empty() || name.empty() || name.find('/') != std::string::npos) return std::string();
  return folder + "/" + name + ".lock";
}

InstanceLockResult AcquireLockFile(const std::string& path, int wait_ms) {
  // A link or FIFO left at the name would otherwise stop every start.
  FileLock lock = FileLock::Acquire(path, Deadline::After(std::chrono::milliseconds(wait_ms)),
                                    FileLock::NotRegular::kReplace);
  if (!lock.held()) {
    return lock.held_elsewhere() ? InstanceLockResult::kHeldElsewhere : InstanceLockResult::kFailed;
  }
  RecordHolder(lock.fd());
  // The kernel lets go when the process ends.
  lock.HoldUntilExit();
  return InstanceLockResult::kAcquired;
}

std::optional<LockHolder> LockFileHolder(const std::string& path) {
  const int fd = OpenRegularFile(path, O_RDONLY);
  if (fd < 0) return std::nullopt;
  // Only a held lock has a holder; a file left by an ended one has none.
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  char buffer[3 * 4096 + 128];  // three paths and two numbers
  const ssize_t n = held ? ::pread(fd, buffer, sizeof buffer - 1, 0) : -1;
  ::close(fd);
  if (n <= 0) return std::nullopt;
  // Every line ends with a newline and nothing follows the last one: a
  // record still being written, or cut short, is no record.
  std::istringstream in(std::string(buffer, static_cast<size_t>(n)));
  LockHolder holder;
  long long pid = 0;
  if (!(in >> pid >> holder.start_time) || pid <= 0 || in.get() != ' ' ||
      !std::getline(in, holder.exe_path) || in.eof() || holder.exe_path.empty() ||
      !ReadKeyedLine(in, kRuntimeKey, &holder.runtime_folder) ||
      !ReadKeyedLine(in, kDisplayKey, &holder.display) || in.peek() != EOF) {
    return std::nullopt;
  }
  holder.pid = static_cast<pid_t>(pid);
  return holder;
}

}  // namespace platform
