/*
 * Reports physical memory: the total from sysinfo, and the available amount parsed from the
 * MemAvailable line of /proc/meminfo.
 */
#include "platform/system_memory.h"

#include <sys/sysinfo.h>

#include <sstream>
#include <string>

#include "platform/text_file.h"

namespace platform {

uint64_t TotalPhysicalMemoryBytes() {
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) return 0;
  // totalram counts mem_unit-sized units; a zero unit is treated as one byte.
  uint64_t unit = info.mem_unit ? info.mem_unit : 1;
  return static_cast<uint64_t>(info.totalram) * unit;
}

std::optional<uint64_t> AvailablePhysicalMemoryBytes() {
  std::string text;
  if (!ReadTextFile("/proc/meminfo", &text)) return std::nullopt;
  // Lines "Name:   <value> kB".
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string name;
    uint64_t kilobytes = 0;
    // For example "MemAvailable: 2048 kB" answers 2097152 bytes.
    if (fields >> name >> kilobytes && name == "MemAvailable:") return kilobytes * 1024;
  }
  return std::nullopt;
}

}  // namespace platform
