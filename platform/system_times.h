#ifndef PLATFORM_SYSTEM_TIMES_H_
#define PLATFORM_SYSTEM_TIMES_H_

#include <cstdint>
#include <optional>

namespace platform {

// The processor time the whole machine has spent since it started, in the
// kernel's clock ticks, split as the callers' system splits it: idle time
// (waits for input and output included), kernel time (which includes the
// idle time) and user time.
struct SystemTimes {
  int64_t idle = 0;
  int64_t kernel = 0;
  int64_t user = 0;
};

// From the first "cpu" line of /proc/stat; empty when it cannot be read.
std::optional<SystemTimes> ReadSystemTimes();

}  // namespace platform

#endif  // PLATFORM_SYSTEM_TIMES_H_
