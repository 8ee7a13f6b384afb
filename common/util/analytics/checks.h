#ifndef COMMON_UTIL_ANALYTICS_CHECKS_H_
#define COMMON_UTIL_ANALYTICS_CHECKS_H_

#include <string>

#include "common/util/analytics/property_value.h"

namespace analytics {

// Names under which the checks report.
inline constexpr char kDistinctIdName[] = "Distinct ID";
inline constexpr char kOriginalIdName[] = "Original ID";
inline constexpr char kEventNameName[] = "Event Name";
inline constexpr char kPropertyKeyName[] = "Property Key";

// Each check returns whether `value` passes; on failure it writes its message
// to standard error and no record may be made.

// An id: not empty and at most 255 bytes.
bool CheckId(const std::string& name, const std::string& value);

// A name: 1 to 100 bytes shaped like a variable name (an ASCII letter, "$"
// or "_" first, then letters, digits, "$" or "_").
bool CheckName(const std::string& name, const std::string& value);

// Every key is a valid "Property Key"; "$time" holds a date and time and
// "$project" a string.
bool CheckProperties(const Properties& properties);

}  // namespace analytics

#endif  // COMMON_UTIL_ANALYTICS_CHECKS_H_
