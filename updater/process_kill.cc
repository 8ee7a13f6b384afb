#include "updater/process_kill.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "platform/process_list.h"

namespace helper {

int TerminateProcessesByPath(const std::string& path) {
  if (path.empty()) return -1;
  // The kernel reports a process's program with links resolved.
  char resolved[PATH_MAX];
  const std::string target = ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
  const std::optional<std::vector<platform::ProcessEntry>> processes =
      platform::SnapshotProcesses();
  if (!processes) return -1;
  const uid_t me = ::geteuid();
  int result = -1;
  for (const platform::ProcessEntry& process : *processes) {
    if (process.uid != me || process.exe_path != target) continue;
    // Signalled only while it is still the process listed, never one that
    // got its pid since.
    result = platform::TerminateProcess(process) ? 0 : -1;
  }
  return result;
}

}  // namespace helper
