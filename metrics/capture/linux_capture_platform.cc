#include <sys/utsname.h>
#include <unistd.h>

#include <dirent.h>
#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "metrics/capture/capture_platform.h"
#include "platform/debug_output.h"
#include "platform/hardware_description.h"
#include "platform/network_adapters.h"
#include "platform/os_version.h"

namespace qoecap {
namespace {

std::string firstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

class LinuxCapturePlatform final : public CapturePlatform {
 public:
  // The first "cpu" line of /proc/stat: user nice system idle iowait irq
  // softirq steal. Idle counts idle and iowait; kernel time includes idle.
  std::optional<CpuTimes> systemTimes() override {
    std::istringstream line(firstLine("/proc/stat"));
    std::string label;
    int64_t user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    line >> label >> user >> nice >> system >> idle;
    if (label != "cpu" || !line) return std::nullopt;
    line >> iowait >> irq >> softirq >> steal;
    CpuTimes times;
    times.idle = idle + iowait;
    times.kernel = system + irq + softirq + times.idle;
    times.user = user + nice + steal;
    return times;
  }

  void waitBetweenCpuReadings() override { std::this_thread::sleep_for(std::chrono::seconds(1)); }

  std::optional<uint64_t> processResidentBytes() override {
    std::ifstream in("/proc/self/statm");
    uint64_t size = 0, resident = 0;
    if (!(in >> size >> resident)) return std::nullopt;
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0) return std::nullopt;
    return resident * static_cast<uint64_t>(page);
  }

  std::optional<uint64_t> availablePhysicalBytes() override {
    std::ifstream in("/proc/meminfo");
    std::string name;
    uint64_t kilobytes = 0;
    std::string unit;
    while (in >> name >> kilobytes >> unit) {
      if (name == "MemAvailable:") return kilobytes * 1024;
    }
    return std::nullopt;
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

  std::optional<int> batteryPercent() override {
    const std::string root = "/sys/class/power_supply";
    DIR* dir = opendir(root.c_str());
    if (!dir) return std::nullopt;
    std::optional<int> percent;
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      const std::string folder = root + "/" + entry->d_name;
      if (firstLine(folder + "/type") != "Battery") continue;
      const std::string capacity = firstLine(folder + "/capacity");
      char* end = nullptr;
      const long value = std::strtol(capacity.c_str(), &end, 10);
      if (end != capacity.c_str() && value >= 0 && value <= 100) {
        percent = static_cast<int>(value);
        break;
      }
    }
    closedir(dir);
    return percent;
  }

  // No sound-system library is part of this build: the volume is unknown.
  std::optional<double> outputVolume() override { return std::nullopt; }

  std::optional<OsNumbers> osNumbers() override {
    auto version = platform::GetKernelVersion();
    if (!version) return std::nullopt;
    return OsNumbers{version->major, version->minor, version->build & 0xFFFF};
  }

  // Kernel numbers are not the other system's numbers: the family is named.
  std::string osGenerationName(const OsNumbers&) override { return "Linux"; }

  bool os64Bit() override {
    utsname u{};
    if (uname(&u) != 0) return false;
    const std::string machine = u.machine;
    return machine.find("64") != std::string::npos || machine == "s390x";
  }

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
