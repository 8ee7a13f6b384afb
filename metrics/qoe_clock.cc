/*
 * Supplies the library's two millisecond clocks. Each call first checks an atomic test override
 * and uses it when set; otherwise it reads the platform's monotonic time or the system clock since
 * the epoch.
 */
#include "metrics/qoe_clock.h"

#include <atomic>
#include <chrono>

#include "platform/deadline.h"

namespace qoe {
namespace {

std::atomic<ClockFunction> steadyOverride{nullptr};
std::atomic<ClockFunction> systemOverride{nullptr};

}  // namespace

int64_t steadyNowMs() {
  if (ClockFunction clock = steadyOverride.load()) return clock();
  return platform::MonotonicMs();
}

int64_t systemNowMs() {
  if (ClockFunction clock = systemOverride.load()) return clock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void setSteadyClockForTests(ClockFunction clock) { steadyOverride = clock; }
void setSystemClockForTests(ClockFunction clock) { systemOverride = clock; }

}  // namespace qoe
