/*
 * Lists processes by walking the numeric entries of /proc and reading each one's stat line and
 * executable link. The start time in each ProcessEntry then tells a process apart from a later one
 * with the same pid. ProcessEnding rereads the stat line and compares it with the entry.
 * TerminateProcess signals only through a pidfd opened under the same check.
 */
#include "platform/process_list.h"

#include <dirent.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/process_handle.h"
#include "platform/process_stat.h"

namespace platform {
namespace {

bool IsAllDigits(const char* s) {
  if (!*s) return false;
  for (; *s; ++s) {
    if (*s < '0' || *s > '9') return false;
  }
  return true;
}

std::string ReadExePath(const std::string& proc_dir) {
  char buf[PATH_MAX];
  // readlink gives no terminating NUL, and the length it answers bounds the string; a failure or
  // an empty link gives "".
  const ssize_t n = ::readlink((proc_dir + "/exe").c_str(), buf, sizeof(buf) - 1);
  if (n <= 0) return std::string();
  std::string path(buf, static_cast<size_t>(n));
  // The kernel adds this to the link of a removed executable; stripping it gives back the path it
  // was started from.
  static const std::string kDeleted = " (deleted)";
  if (path.size() > kDeleted.size() &&
      path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
    path.resize(path.size() - kDeleted.size());
  }
  return path;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::optional<std::vector<ProcessEntry>> SnapshotProcesses() {
  DIR* dir = ::opendir("/proc");
  if (!dir) return std::nullopt;
  std::vector<ProcessEntry> list;
  while (struct dirent* e = ::readdir(dir)) {
    if (!IsAllDigits(e->d_name)) continue;
    const std::string proc_dir = std::string("/proc/") + e->d_name;
    struct stat st {};
    // The folder's owner is taken as the process's uid. A process that has ended by now fails here
    // or at ReadProcessStat and is left out.
    if (::stat(proc_dir.c_str(), &st) != 0) continue;
    const pid_t pid = static_cast<pid_t>(std::strtol(e->d_name, nullptr, 10));
    ProcessStat fields;
    if (!ReadProcessStat(pid, &fields)) continue;
    ProcessEntry entry;
    entry.pid = pid;
    entry.parent_pid = fields.parent_pid;
    entry.start_time = fields.start_time;
    entry.state = fields.state;
    entry.uid = st.st_uid;
    entry.exe_path = ReadExePath(proc_dir);
    list.push_back(std::move(entry));
  }
  ::closedir(dir);
  return list;
}

std::string FileNameOfPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool FileNamesEqualIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool ProcessEnding(const ProcessEntry& process) {
  ProcessStat fields;
  if (!ReadProcessStat(process.pid, &fields)) return true;
  // An unreadable stat line, a changed start time, state 'Z' or 'X', or the exiting flag each
  // count as ending.
  return fields.start_time != process.start_time || fields.state == 'Z' || fields.state == 'X' ||
         (fields.flags & kProcessExitingFlag) != 0;
}

bool TerminateProcess(const ProcessEntry& process) {
  // The pidfd is taken first: a pid reused since the snapshot is refused, and
  // once open the signal cannot reach another process.
  const ProcessHandle handle = ProcessHandle::OpenIfStartedAt(process.pid, process.start_time);
  return handle.valid() && handle.Signal(SIGKILL);
}

}  // namespace platform
