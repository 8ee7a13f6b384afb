#ifndef PLATFORM_BATTERY_H_
#define PLATFORM_BATTERY_H_

#include <optional>

namespace platform {

// The charge of the machine's first battery that tells one, in percent
// (0 to 100, /sys/class/power_supply); empty without a battery or without
// its charge.
std::optional<int> BatteryPercent();

}  // namespace platform

#endif  // PLATFORM_BATTERY_H_
