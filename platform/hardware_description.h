#ifndef PLATFORM_HARDWARE_DESCRIPTION_H_
#define PLATFORM_HARDWARE_DESCRIPTION_H_

#include <optional>
#include <string>

namespace platform {

// The firmware's description of the machine, from /sys/class/dmi/id/<field>
// (e.g. "sys_vendor", "product_name", "board_version"): the file's first line
// without trailing blanks, at most kMaxDescriptionBytes bytes. Empty when the
// field cannot be read.
constexpr size_t kMaxDescriptionBytes = 259;
std::optional<std::string> ReadDmiField(const std::string& field);

// The processor's name: the first "model name" of /proc/cpuinfo, same bound.
std::optional<std::string> ReadCpuModelName();

// The first "model name" value in the text of /proc/cpuinfo.
std::optional<std::string> CpuModelNameFromCpuInfo(const std::string& cpuinfo);

}  // namespace platform

#endif  // PLATFORM_HARDWARE_DESCRIPTION_H_
