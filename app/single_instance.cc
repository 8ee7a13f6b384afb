#include "app/single_instance.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "common/util/system_info.h"
#include "platform/instance_lock.h"
#include "platform/module_folder.h"
#include "platform/process_list.h"
#include "platform/runtime_folder.h"

const char kSingleInstanceLockName[] =
    "pc_student_client_{A1891B30-ACB1-4205-A089-458CA3D9CBD9}";

const char kCrashReportServerFile[] = "zumova_crash_report";

namespace {

// How long a terminated instance may take to let go of the lock.
constexpr int kLockHandOverMs = 3000;

constexpr int kLockFailedExitCode = 1;

}  // namespace

void EnsureSingleInstance() {
  switch (platform::AcquireInstanceLock(kSingleInstanceLockName)) {
    case platform::InstanceLockResult::kAcquired:
      return;
    case platform::InstanceLockResult::kFailed:
      // Going on without the lock could start a second instance, and ending
      // silently leaves the user with nothing: say why and fail.
      std::fprintf(stderr,
                   "zumova: cannot take the single-instance lock (no private runtime folder "
                   "or lock file usable in \"%s\"); not starting\n",
                   platform::UserRuntimeFolder().c_str());
      std::exit(kLockFailedExitCode);
    case platform::InstanceLockResult::kHeldElsewhere:
      break;
  }
  const platform::X11WindowId window = platform::FindTopLevelWindowByTitle(LoadAppTitle());
  if (window) {
    const pid_t owner = platform::WindowProcessId(window);
    BringWindowToForeground(window);
    if (owner != ::getpid()) std::exit(0);
    return;
  }
  // Another instance holds the lock without a window: it is still starting or
  // hangs. It goes, and this process takes its place and its lock.
  KillOtherInstances();
  if (platform::AcquireInstanceLock(kSingleInstanceLockName, kLockHandOverMs) !=
      platform::InstanceLockResult::kAcquired) {
    std::fprintf(stderr, "zumova: the previous instance did not let go of its lock\n");
  }
}

void BringWindowToForeground(platform::X11WindowId window) {
  if (!platform::IsWindow(window)) return;
  platform::RaiseAndActivateWindow(window);
}

void KillOtherInstances() {
  std::optional<std::vector<platform::ProcessEntry>> processes = platform::SnapshotProcesses();
  if (!processes) {
    std::printf("CreateToolhelp32Snapshot fail");
    std::fflush(stdout);
    return;
  }
  std::string own_path;
  std::string own_name;
  SplitExePath(&own_path, &own_name);
  const std::set<pid_t> instance = InstanceProcesses(
      *processes, platform::InstanceLockHolder(kSingleInstanceLockName), own_name, ::getpid(),
      ::getuid());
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
          platform::FileNameOfPath(p.exe_path) == kCrashReportServerFile) {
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
