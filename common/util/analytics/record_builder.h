#ifndef COMMON_UTIL_ANALYTICS_RECORD_BUILDER_H_
#define COMMON_UTIL_ANALYTICS_RECORD_BUILDER_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/util/analytics/property_value.h"

namespace analytics {

// The current time in milliseconds since 1970-01-01 UTC.
using EpochMsClock = std::function<std::int64_t()>;

// The system clock in that form.
std::int64_t SystemEpochMs();

// A signed 32-bit number from the system's cryptographic random source.
std::int32_t NextTrackId();

// What one record is made of besides the event's own properties.
struct RecordContext {
  const Properties* super_properties = nullptr;  // required
  std::string distinct_id;
  bool is_login_id = false;
  EpochMsClock clock;  // required
};

// Builds the JSON of one record of `type` ("track" or "track_signup"),
// running the property, event-name and original-id checks first. Returns
// nothing (the check's message written to standard error) when one fails.
std::optional<std::string> BuildRecord(const RecordContext& context, const std::string& type,
                                       const std::string& event_name,
                                       const std::string& original_id,
                                       const Properties& properties);

}  // namespace analytics

#endif  // COMMON_UTIL_ANALYTICS_RECORD_BUILDER_H_
