#include "platform/process_stat.h"

#include <fstream>
#include <sstream>
#include <string>

namespace platform {

bool ReadProcessStat(pid_t pid, ProcessStat* stat) {
  if (pid <= 0) return false;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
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
  stat->state = state.empty() ? 0 : state[0];
  stat->parent_pid = static_cast<pid_t>(parent);
  stat->flags = flags;
  stat->start_time = start;
  return true;
}

unsigned long long ProcessStartTime(pid_t pid) {
  ProcessStat stat;
  return ReadProcessStat(pid, &stat) ? stat.start_time : 0;
}

}  // namespace platform
