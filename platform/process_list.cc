#include "platform/process_list.h"

#include <dirent.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/process_handle.h"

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
  const ssize_t n = ::readlink((proc_dir + "/exe").c_str(), buf, sizeof(buf) - 1);
  if (n <= 0) return std::string();
  std::string path(buf, static_cast<size_t>(n));
  static const std::string kDeleted = " (deleted)";
  if (path.size() > kDeleted.size() &&
      path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
    path.resize(path.size() - kDeleted.size());
  }
  return path;
}

struct StatFields {
  char state = 0;
  pid_t parent_pid = 0;
  unsigned long flags = 0;
  unsigned long long start_time = 0;
};

// The kernel's per-process flag set once the process has begun to exit.
constexpr unsigned long kProcessExiting = 0x4;

// The state, parent, flags and start time from /proc/<pid>/stat; false when
// unreadable.
bool ReadStat(const std::string& proc_dir, StatFields* fields) {
  std::ifstream in(proc_dir + "/stat");
  std::string text;
  if (!std::getline(in, text)) return false;
  // The command name in parentheses may hold blanks and ")": the fields
  // follow its last ")". Field 4 is the parent, field 9 the flags, field 22
  // the start time.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream rest(text.substr(close + 1));
  std::string state;
  long long parent = 0;
  rest >> state >> parent;
  std::string skipped;
  for (int field = 5; field < 9; ++field) rest >> skipped;
  unsigned long flags = 0;
  rest >> flags;
  for (int field = 10; field < 22; ++field) rest >> skipped;
  unsigned long long start = 0;
  if (!(rest >> start)) return false;
  fields->state = state.empty() ? 0 : state[0];
  fields->parent_pid = static_cast<pid_t>(parent);
  fields->flags = flags;
  fields->start_time = start;
  return true;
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
    if (::stat(proc_dir.c_str(), &st) != 0) continue;
    StatFields fields;
    if (!ReadStat(proc_dir, &fields)) continue;
    ProcessEntry entry;
    entry.pid = static_cast<pid_t>(std::strtol(e->d_name, nullptr, 10));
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

unsigned long long ProcessStartTime(pid_t pid) {
  StatFields fields;
  return pid > 0 && ReadStat("/proc/" + std::to_string(pid), &fields) ? fields.start_time : 0;
}

bool ProcessEnding(const ProcessEntry& process) {
  StatFields fields;
  if (process.pid <= 0 || !ReadStat("/proc/" + std::to_string(process.pid), &fields)) return true;
  return fields.start_time != process.start_time || fields.state == 'Z' || fields.state == 'X' ||
         (fields.flags & kProcessExiting) != 0;
}

bool TerminateProcess(const ProcessEntry& process) {
  // The pidfd is taken first: a pid reused since the snapshot is refused, and
  // once open the signal cannot reach another process.
  const ProcessHandle handle = ProcessHandle::OpenIfStartedAt(process.pid, process.start_time);
  return handle.valid() && handle.Signal(SIGKILL);
}

}  // namespace platform
