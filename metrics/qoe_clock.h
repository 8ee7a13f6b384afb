#ifndef METRICS_QOE_CLOCK_H_
#define METRICS_QOE_CLOCK_H_

#include <cstdint>

namespace qoe {

// Milliseconds of the monotonic clock from an arbitrary origin; not moved by
// changes of the wall clock.
int64_t steadyNowMs();
// Milliseconds since 1970-01-01 00:00 UTC by the system clock.
int64_t systemNowMs();

// Tests replace the clocks; nullptr restores the real one.
using ClockFunction = int64_t (*)();
void setSteadyClockForTests(ClockFunction clock);
void setSystemClockForTests(ClockFunction clock);

}  // namespace qoe

#endif  // METRICS_QOE_CLOCK_H_
