/*
 * Scans the power supplies under sysfs, picks the first whose type file reads "Battery" and has a
 * usable capacity, and returns that capacity as a percentage.
 */
#include "platform/battery.h"

#include <cstdlib>
#include <string>

#include "platform/directory.h"
#include "platform/text_file.h"

namespace platform {
namespace {

std::string FirstLine(const std::string& path) {
  std::string text;
  if (!ReadTextFile(path, &text)) return std::string();
  return text.substr(0, text.find('\n'));
}

}  // namespace

std::optional<int> BatteryPercent() {
  const std::string root = "/sys/class/power_supply";
  DirectoryReader supplies;
  if (supplies.Open(root) != 0) return std::nullopt;
  DirectoryReader::Entry entry;
  while (supplies.Next(&entry)) {
    // Skips "." and ".." and any hidden entry.
    if (entry.name[0] == '.') continue;
    const std::string folder = root + "/" + entry.name;
    if (FirstLine(folder + "/type") != "Battery") continue;
    const std::string capacity = FirstLine(folder + "/capacity");
    char* end = nullptr;
    const long value = std::strtol(capacity.c_str(), &end, 10);
    // A capacity that does not parse or lies outside 0..100 moves on to the next supply; e.g.
    // "87\n" is cut to "87" by FirstLine and gives 87.
    if (end != capacity.c_str() && value >= 0 && value <= 100) return static_cast<int>(value);
  }
  return std::nullopt;
}

}  // namespace platform
