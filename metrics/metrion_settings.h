#ifndef METRICS_METRION_SETTINGS_H_
#define METRICS_METRION_SETTINGS_H_

#include <cstdint>

#include "metrics/qoe_config.h"

namespace qoe {

// The process-wide configuration. Each field is read and written atomically,
// so a second initialisation while tasks run is seen field by field at their
// next use.
void applyConfig(const QoEConfig& config);
QoEConfig currentConfig();
bool verboseLog();

// A period in seconds as the delay of the next tick in milliseconds. Periods
// below one second are taken as one second: a zero delay would re-run the
// tick nested on its own worker and a negative one would spin.
int64_t periodDelayMs(int32_t seconds);

// Tests shorten every period: one configured second lasts `ms` milliseconds.
void setSecondLengthMsForTests(int64_t ms);

}  // namespace qoe

#endif  // METRICS_METRION_SETTINGS_H_
