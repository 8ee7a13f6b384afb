#ifndef COMMON_UTIL_ANALYTICS_PROPERTY_VALUE_H_
#define COMMON_UTIL_ANALYTICS_PROPERTY_VALUE_H_

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace analytics {

// A point in time, written in JSON as local time with milliseconds.
struct DateTime {
  std::int64_t epoch_ms = 0;  // milliseconds since 1970-01-01 UTC

  friend bool operator==(const DateTime& a, const DateTime& b) { return a.epoch_ms == b.epoch_ms; }
};

// The six kinds of property value a record can carry.
using PropertyValue =
    std::variant<double, std::int64_t, std::string, std::vector<std::string>, DateTime, bool>;

// Property objects keep their members in ascending byte order of the key
// (std::string compares as unsigned bytes), which is the order they are
// written in.
using Properties = std::map<std::string, PropertyValue>;

}  // namespace analytics

#endif  // COMMON_UTIL_ANALYTICS_PROPERTY_VALUE_H_
