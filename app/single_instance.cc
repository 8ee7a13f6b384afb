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
  const pid_t self = ::getpid();
  const uid_t user = ::getuid();
  for (const platform::ProcessEntry& p : *processes) {
    if (p.pid == self || p.uid != user || p.exe_path.empty()) continue;
    if (platform::FileNamesEqualIgnoringCase(platform::FileNameOfPath(p.exe_path), own_name)) {
      platform::TerminateProcess(p.pid);
    }
  }
}

void SplitExePath(std::string* full_path, std::string* file_name) {
  const std::string path = platform::ExecutablePath();
  if (full_path) *full_path = path;
  if (file_name) *file_name = platform::FileNameOfPath(path);
}
