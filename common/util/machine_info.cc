/*
 * Answers registry-style hardware queries from firmware and CPU readers, and builds a one-line
 * machine description from them. RegReadString maps a key and value name through ReadValue to a
 * platform reader, and BiosText wraps it for the BIOS key, giving "" on failure.
 * CollectMachineFacts gathers the texts along with memory and work area, BuildMachineDescription
 * joins them, and ReportMachineInfo passes the line to the caller's function.
 */
#include "common/util/machine_info.h"

#include <atomic>
#include <cstdio>
#include <optional>

#include "common/util/system_info.h"
#include "platform/hardware_description.h"
#include "platform/system_memory.h"

namespace {

struct ValueSource {
  const char* value_name;
  const char* dmi_field;
};

// Each registry value name paired with the firmware field that answers it; names not listed read
// as unknown.
constexpr ValueSource kBiosValues[] = {
    {"SystemFamily", "product_family"},    {"SystemManufacturer", "sys_vendor"},
    {"SystemProductName", "product_name"}, {"BaseBoardManufacturer", "board_vendor"},
    {"BaseBoardProduct", "board_name"},    {"BaseBoardVersion", "board_version"},
};

std::optional<std::string> ReadValue(const std::string& sub_key, const std::string& value_name) {
  if (sub_key == kBiosKey) {
    for (const ValueSource& v : kBiosValues) {
      if (value_name == v.value_name) return platform::ReadDmiField(v.dmi_field);
    }
  } else if (sub_key == kCpuKey && value_name == "ProcessorNameString") {
    return platform::ReadCpuModelName();
  }
  return std::nullopt;
}

std::string BiosText(const char* value_name) {
  std::string text;
  RegReadString(RegistryRoot::kLocalMachine, kBiosKey, value_name, &text);
  return text;
}

}  // namespace

int RegReadString(RegistryRoot root, const std::string& sub_key, const std::string& value_name,
                  std::string* out) {
  // Any other root returns 0 and leaves out untouched.
  if (root != RegistryRoot::kLocalMachine) return 0;
  std::optional<std::string> value = ReadValue(sub_key, value_name);
  if (!value) return 0;
  *out = std::move(*value);
  return 1;
}

int IsSurfaceDevice() {
  // -1 means not yet computed; after that, the kept 0 or 1 is returned without reading the
  // firmware again.
  static std::atomic<int> surface{-1};
  int known = surface.load();
  if (known >= 0) return known;
  int computed = BiosText("SystemProductName").find("Surface") != std::string::npos ? 1 : 0;
  surface.store(computed);
  return computed;
}

MachineFacts CollectMachineFacts() {
  MachineFacts f;
  f.system_family = BiosText("SystemFamily");
  f.system_manufacturer = BiosText("SystemManufacturer");
  f.system_product_name = BiosText("SystemProductName");
  f.baseboard_manufacturer = BiosText("BaseBoardManufacturer");
  f.baseboard_product = BiosText("BaseBoardProduct");
  f.baseboard_version = BiosText("BaseBoardVersion");
  RegReadString(RegistryRoot::kLocalMachine, kCpuKey, "ProcessorNameString", &f.processor_name);
  f.memory_bytes = platform::TotalPhysicalMemoryBytes();
  f.work_area_width = GetWorkAreaWidth();
  f.work_area_height = GetWorkAreaHeight();
  return f;
}

std::string BuildMachineDescription(const MachineFacts& f) {
  std::string d;
  // The texts go in this fixed order, unlike the order they are collected in; an empty text still
  // adds its "--".
  for (const std::string* part :
       {&f.system_manufacturer, &f.system_family, &f.system_product_name, &f.baseboard_manufacturer,
        &f.baseboard_product, &f.baseboard_version, &f.processor_name}) {
    d += *part;
    d += "--";
  }
  // Whole MiB, rounded down: 8589934592 bytes gives "8192MB".
  d += std::to_string(f.memory_bytes / 1048576) + "MB";
  char area[40];
  // For example, a 1920 by 1040 work area gives "--1920x1040".
  std::snprintf(area, sizeof area, "--%dx%d", f.work_area_width, f.work_area_height);
  return d + area;
}

void ReportMachineInfo(const ReportEventFn& report) {
  if (report) report("machine_info", BuildMachineDescription(CollectMachineFacts()));
}
