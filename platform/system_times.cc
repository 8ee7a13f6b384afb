/*
 * Parses the machine-wide processor times from the first line of /proc/stat into idle, kernel and
 * user totals.
 */
#include "platform/system_times.h"

#include <sstream>
#include <string>

#include "platform/text_file.h"

namespace platform {

std::optional<SystemTimes> ReadSystemTimes() {
  std::string text;
  if (!ReadTextFile("/proc/stat", &text)) return std::nullopt;
  // The first line: "cpu" user nice system idle iowait irq softirq steal ...
  std::istringstream line(text.substr(0, text.find('\n')));
  std::string label;
  int64_t user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
  line >> label >> user >> nice >> system >> idle;
  if (label != "cpu" || !line) return std::nullopt;
  // Trailing fields that are missing stay zero; for example system 20, idle 100 and iowait 5 with
  // no irq or softirq time give idle 105 and kernel 125.
  line >> iowait >> irq >> softirq >> steal;
  SystemTimes times;
  times.idle = idle + iowait;
  times.kernel = system + irq + softirq + times.idle;
  times.user = user + nice + steal;
  return times;
}

}  // namespace platform
