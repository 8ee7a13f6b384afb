#include "app/single_instance.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "common/util/app_paths.h"
#include "common/util/system_info.h"
#include "names/product_names.h"
#include "platform/instance_lock.h"
#include "platform/module_folder.h"
#include "platform/private_folder.h"
#include "platform/process_list.h"

const char kSingleInstanceLockName[] = "pc_student_client_{A1891B30-ACB1-4205-A089-458CA3D9CBD9}";

namespace {

// How long a terminated instance may take to let go of the lock.
constexpr int kLockHandOverMs = 3000;

// How long a holder may take to record itself after taking the lock.
constexpr int kRecordWaitMs = 3000;
constexpr int kRecordPollMs = 20;

constexpr int kLockFailedExitCode = 1;

[[noreturn]] void CannotTakeLock(const std::string& path, const char* folder) {
  // Going on without the lock could start a second instance, and ending
  // silently leaves the user with nothing: say why and fail.
  std::fprintf(stderr,
               "zumova: cannot take the single-instance lock \"%s\" (no private %s folder or "
               "lock file usable there); not starting\n",
               path.c_str(), folder);
  std::exit(kLockFailedExitCode);
}

// Takes the lock at `path` (true), or reads who holds it into `holder`.
// The holder writes its record just after it takes the lock, so a missing
// record is waited for; one that stays missing or damaged names nobody who
// could be looked for or ended, and this process leaves (exit 0).
bool TakeLockOrReadHolder(const std::string& path, const char* folder, int wait_ms,
                          platform::LockHolder* holder) {
  for (int waited = 0;; waited += kRecordPollMs) {
    switch (platform::AcquireLockFile(path, waited == 0 ? wait_ms : 0)) {
      case platform::InstanceLockResult::kAcquired:
        return true;
      case platform::InstanceLockResult::kFailed:
        CannotTakeLock(path, folder);
      case platform::InstanceLockResult::kHeldElsewhere:
        break;
    }
    if (std::optional<platform::LockHolder> read = platform::LockFileHolder(path)) {
      *holder = *read;
      return false;
    }
    if (waited >= kRecordWaitMs) {
      std::fprintf(stderr,
                   "zumova: another process holds \"%s\" without saying who it is; not "
                   "starting a second instance\n",
                   path.c_str());
      std::exit(0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kRecordPollMs));
  }
}

bool SameProcess(const platform::LockHolder& a, const platform::LockHolder& b) {
  return a.pid == b.pid && a.start_time == b.start_time;
}

// Makes this process the holder of the lock at `path`, or ends it as
// EnsureSingleInstance says.
void TakeInstanceLock(const std::string& path, const char* folder) {
  std::optional<platform::LockHolder> ended;
  for (;;) {
    platform::LockHolder holder;
    if (TakeLockOrReadHolder(path, folder, ended ? kLockHandOverMs : 0, &holder)) return;
    if (holder.pid == ::getpid()) return;
    if (ended && SameProcess(*ended, holder)) {
      std::fprintf(stderr, "zumova: the instance %d holding \"%s\" did not end; not starting\n",
                   static_cast<int>(holder.pid), path.c_str());
      std::exit(kLockFailedExitCode);
    }
    const std::optional<platform::X11WindowId> window =
        platform::FindTopLevelWindowOf(holder.display, LoadAppTitle(), holder.pid);
    if (!window) {
      // Never end an instance whose window could not be looked for.
      std::fprintf(stderr,
                   "zumova: instance %d already runs on \"%s\" (display \"%s\", runtime "
                   "folder \"%s\"); its window cannot be looked for from here, so it is left "
                   "alone and no second instance starts\n",
                   static_cast<int>(holder.pid), path.c_str(), holder.display.c_str(),
                   holder.runtime_folder.c_str());
      std::exit(0);
    }
    if (*window) {
      BringWindowToForeground(*window, holder.display);
      std::exit(0);
    }
    // Its display shows no window of it: it is still starting, or hangs.
    // It goes, and this process takes its place and its lock; a new holder
    // that takes the lock meanwhile is looked at the same way.
    KillOtherInstances(holder);
    ended = holder;
  }
}

}  // namespace

std::string DataFolderLockPath() { return GetCacheDir() + "/" + kSingleInstanceLockName + ".lock"; }

void EnsureSingleInstance() {
  // The data folder first: two instances on one data folder overwrite each
  // other's login and cache. Then the runtime folder, whose update and
  // crash-report sockets serve one instance.
  const std::string data_lock = DataFolderLockPath();
  // A lock in a folder others can reach is theirs to take or block.
  if (!platform::IsPrivateFolder(GetCacheDir(), ::geteuid())) CannotTakeLock(data_lock, "data");
  TakeInstanceLock(data_lock, "data");
  TakeInstanceLock(platform::InstanceLockPath(kSingleInstanceLockName), "runtime");
}

void BringWindowToForeground(platform::X11WindowId window, const std::string& display) {
  platform::RaiseAndActivateWindow(window, display);
}

void KillOtherInstances(const platform::LockHolder& holder) {
  std::optional<std::vector<platform::ProcessEntry>> processes = platform::SnapshotProcesses();
  if (!processes) {
    std::printf("CreateToolhelp32Snapshot fail");
    std::fflush(stdout);
    return;
  }
  std::string own_path;
  std::string own_name;
  SplitExePath(&own_path, &own_name);
  const std::set<pid_t> instance =
      InstanceProcesses(*processes, holder, own_name, ::getpid(), ::getuid());
  for (const platform::ProcessEntry& p : *processes) {
    if (instance.count(p.pid)) platform::TerminateProcess(p);
  }
}

std::set<pid_t> InstanceProcesses(const std::vector<platform::ProcessEntry>& processes,
                                  const std::optional<platform::LockHolder>& holder,
                                  const std::string& own_name, pid_t self, uid_t user) {
  std::set<pid_t> instance;
  if (!holder) return instance;
  // The holder is named by the lock; it counts only while it is still that
  // very process (same start time and program), a program of this name, and
  // this user's.
  std::string holder_exe;
  for (const platform::ProcessEntry& p : processes) {
    if (p.pid == holder->pid && p.pid != self && p.uid == user &&
        p.start_time == holder->start_time && p.exe_path == holder->exe_path &&
        platform::FileNamesEqualIgnoringCase(platform::FileNameOfPath(p.exe_path), own_name)) {
      instance.insert(p.pid);
      holder_exe = p.exe_path;
    }
  }
  if (instance.empty()) return instance;
  // What it started: processes of its own program (its crash handler) and
  // its crash-report server, however deep below it; nothing else it may have
  // opened for the user.
  for (bool grew = true; grew;) {
    grew = false;
    for (const platform::ProcessEntry& p : processes) {
      if (instance.count(p.pid) || !instance.count(p.parent_pid) || p.uid != user ||
          p.pid == self) {
        continue;
      }
      if (p.exe_path == holder_exe ||
          platform::FileNameOfPath(p.exe_path) == kCrashReportProgramFile) {
        instance.insert(p.pid);
        grew = true;
      }
    }
  }
  return instance;
}

void SplitExePath(std::string* full_path, std::string* file_name) {
  const std::string path = platform::ExecutablePath();
  if (full_path) *full_path = path;
  if (file_name) *file_name = platform::FileNameOfPath(path);
}
