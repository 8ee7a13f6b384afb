#ifndef COMMON_UTIL_MACHINE_INFO_H_
#define COMMON_UTIL_MACHINE_INFO_H_

#include <cstdint>
#include <string>

#include "common/util/report_callback.h"

// The registry's hardware description, answered from the firmware tables
// (/sys/class/dmi/id) and /proc/cpuinfo.
enum class RegistryRoot { kLocalMachine };
constexpr char kBiosKey[] = "HARDWARE\\DESCRIPTION\\System\\BIOS";
constexpr char kCpuKey[] = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";

// Reads one value: under kBiosKey "SystemFamily", "SystemManufacturer",
// "SystemProductName", "BaseBoardManufacturer", "BaseBoardProduct",
// "BaseBoardVersion"; under kCpuKey "ProcessorNameString". Stores at most
// 259 bytes in `out` and returns 1; returns 0 with `out` unchanged when the
// value is unknown or cannot be read.
int RegReadString(RegistryRoot root, const std::string& sub_key, const std::string& value_name,
                  std::string* out);

// 1 when the BIOS "SystemProductName" contains "Surface", else 0; computed
// once per process.
int IsSurfaceDevice();

// What the one-line machine description is made of.
struct MachineFacts {
  std::string system_manufacturer;
  std::string system_family;
  std::string system_product_name;
  std::string baseboard_manufacturer;
  std::string baseboard_product;
  std::string baseboard_version;
  std::string processor_name;
  uint64_t memory_bytes = 0;
  int work_area_width = 0;
  int work_area_height = 0;
};

MachineFacts CollectMachineFacts();

// The seven texts and the memory in whole MiB + "MB", joined by "--", then
// "--<width>x<height>" of the work area.
std::string BuildMachineDescription(const MachineFacts& facts);

// Reports the description of this machine as event "machine_info".
void ReportMachineInfo(const ReportEventFn& report);

#endif  // COMMON_UTIL_MACHINE_INFO_H_
