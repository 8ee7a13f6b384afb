#include "updater/process_kill.h"

#include <dirent.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include "platform/process_handle.h"
#include "updater/scope_guard.h"

namespace helper {
namespace {

bool IsProcessId(const char* name) {
  if (!*name) return false;
  for (const char* p = name; *p; ++p) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  }
  return true;
}

std::string ProgramOf(const std::string& proc_entry) {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink((proc_entry + "/exe").c_str(), buffer, sizeof buffer);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return std::string();
  return std::string(buffer, static_cast<size_t>(n));
}

}  // namespace

int TerminateProcessesByPath(const std::string& path) {
  if (path.empty()) return -1;
  // The kernel reports a process's program with links resolved.
  char resolved[PATH_MAX];
  std::string target = ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;

  DIR* proc = ::opendir("/proc");
  if (!proc) return -1;
  ScopeGuard close_proc([proc] { ::closedir(proc); });
  const uid_t me = ::geteuid();
  int result = -1;
  while (struct dirent* entry = ::readdir(proc)) {
    if (!IsProcessId(entry->d_name)) continue;
    pid_t pid = static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10));
    // The pidfd first: the signal reaches only the process it names, never
    // one that got the pid after the checks below.
    const platform::ProcessHandle process = platform::ProcessHandle::Open(pid);
    if (!process.valid()) continue;
    std::string entry_path = std::string("/proc/") + entry->d_name;
    struct stat st {};
    if (::stat(entry_path.c_str(), &st) != 0 || st.st_uid != me) continue;
    if (ProgramOf(entry_path) != target) continue;
    result = process.Signal(SIGKILL) ? 0 : -1;
  }
  return result;
}

}  // namespace helper
