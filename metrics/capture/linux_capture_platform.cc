#include <chrono>
#include <thread>
#include <vector>

#include "metrics/capture/capture_platform.h"
#include "platform/battery.h"
#include "platform/debug_output.h"
#include "platform/hardware_description.h"
#include "platform/network_adapters.h"
#include "platform/os_version.h"
#include "platform/process_memory.h"
#include "platform/system_memory.h"
#include "platform/system_times.h"

namespace qoecap {
namespace {

class LinuxCapturePlatform final : public CapturePlatform {
 public:
  std::optional<CpuTimes> systemTimes() override { return platform::ReadSystemTimes(); }

  void waitBetweenCpuReadings() override { std::this_thread::sleep_for(std::chrono::seconds(1)); }

  std::optional<uint64_t> processResidentBytes() override {
    return platform::ProcessResidentBytes();
  }

  std::optional<uint64_t> availablePhysicalBytes() override {
    return platform::AvailablePhysicalMemoryBytes();
  }

  // The host name may resolve to a loopback address (Debian's hosts file maps
  // it to 127.0.1.1), so the address is that of the adapter carrying the
  // default route.
  std::string localIpv4() override {
    const std::string name = platform::DefaultRouteInterface();
    if (name.empty()) return std::string();
    std::vector<platform::NetworkAdapter> adapters;
    if (platform::ListAllNetworkAdapters(&adapters, nullptr) != platform::AdapterListResult::kOk) {
      return std::string();
    }
    for (const platform::NetworkAdapter& adapter : adapters) {
      if (adapter.name == name && !adapter.ipv4.empty()) return adapter.ipv4.front();
    }
    return std::string();
  }

  std::optional<int> batteryPercent() override { return platform::BatteryPercent(); }

  // No sound-system library is part of this build: the volume is unknown.
  std::optional<double> outputVolume() override { return std::nullopt; }

  std::optional<OsNumbers> osNumbers() override {
    auto version = platform::GetKernelVersion();
    if (!version) return std::nullopt;
    return OsNumbers{version->major, version->minor, version->build & 0xFFFF};
  }

  // Kernel numbers are not the other system's numbers: the family is named.
  std::string osGenerationName(const OsNumbers&) override { return "Linux"; }

  bool os64Bit() override { return platform::OsIs64Bit(); }

  std::string systemFamily() override { return dmi("product_family"); }
  std::string systemManufacturer() override { return dmi("sys_vendor"); }
  std::string systemProductName() override { return dmi("product_name"); }

  // Linux executables carry no version resource.
  std::optional<std::string> executableProductVersion() override { return std::nullopt; }

  void debugOutput(const std::string& text) override { platform::WriteDebugOutput(text); }

 private:
  static std::string dmi(const char* field) {
    return platform::ReadDmiField(field).value_or(std::string());
  }
};

}  // namespace

std::shared_ptr<CapturePlatform> linuxCapturePlatform() {
  static const std::shared_ptr<CapturePlatform> instance = std::make_shared<LinuxCapturePlatform>();
  return instance;
}

}  // namespace qoecap
