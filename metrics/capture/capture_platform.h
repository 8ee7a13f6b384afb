#ifndef METRICS_CAPTURE_CAPTURE_PLATFORM_H_
#define METRICS_CAPTURE_CAPTURE_PLATFORM_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/system_times.h"

namespace qoecap {

// Processor times of the whole machine, in the machine's clock ticks. Kernel
// time includes idle time.
using CpuTimes = platform::SystemTimes;

struct OsNumbers {
  int major = 0;
  int minor = 0;
  int build = 0;
};

// What the capture reads from the operating system. One Linux provider; tests
// give a fake.
class CapturePlatform {
 public:
  virtual ~CapturePlatform() = default;
  virtual std::optional<CpuTimes> systemTimes() = 0;
  // The pause between the two processor readings (one second).
  virtual void waitBetweenCpuReadings() = 0;
  virtual std::optional<uint64_t> processResidentBytes() = 0;
  virtual std::optional<uint64_t> availablePhysicalBytes() = 0;
  // The first IPv4 address of the adapter that carries the default route,
  // dotted; empty if none.
  virtual std::string localIpv4() = 0;
  // Battery charge in percent; empty without a battery or battery status.
  virtual std::optional<int> batteryPercent() = 0;
  // Master volume of the default playback device, 0 to 1; empty if unknown.
  virtual std::optional<double> outputVolume() = 0;
  virtual std::optional<OsNumbers> osNumbers() = 0;
  // The family name that goes before "_64" or "_32".
  virtual std::string osGenerationName(const OsNumbers& numbers) = 0;
  virtual bool os64Bit() = 0;
  // Firmware texts; empty when they cannot be read.
  virtual std::string systemFamily() = 0;
  virtual std::string systemManufacturer() = 0;
  virtual std::string systemProductName() = 0;
  // The product version of the host's executable, "a.b.c.d"; empty when the
  // executable carries none.
  virtual std::optional<std::string> executableProductVersion() = 0;
  virtual void debugOutput(const std::string& text) = 0;
};

// The provider of this machine.
std::shared_ptr<CapturePlatform> linuxCapturePlatform();

// The generation names of the other desktop system's version numbers (major
// times 256 plus minor); empty for a number outside the table.
std::string windowsGenerationName(int major, int minor);

// Busy percent from two readings: (kernel + user - idle) * 100 / (kernel +
// user) of the differences, 0 when no time passed.
int64_t busyPercent(const CpuTimes& before, const CpuTimes& after);

}  // namespace qoecap

#endif  // METRICS_CAPTURE_CAPTURE_PLATFORM_H_
