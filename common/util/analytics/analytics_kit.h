#ifndef COMMON_UTIL_ANALYTICS_ANALYTICS_KIT_H_
#define COMMON_UTIL_ANALYTICS_ANALYTICS_KIT_H_

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "common/util/analytics/default_consumer.h"
#include "common/util/analytics/property_value.h"
#include "common/util/analytics/record_builder.h"

namespace analytics {

struct AnalyticsKitSettings {
  std::string collector_url;
  std::string staging_file_path;
  size_t max_staged_records = 100;
  std::string distinct_id;
  bool is_login_id = false;
  std::chrono::milliseconds send_timeout = kDefaultSendTimeout;
  EpochMsClock clock = SystemEpochMs;
};

// One per process: turns events into records and hands them to its
// consumer. Synchronous; callers that must not wait post to a loop.
class AnalyticsKit {
 public:
  // Checks the distinct id (as "Distinct ID"); on failure writes the check's
  // message and returns null. Otherwise writes "DefaultConsumer" and the
  // collector URL, staging file path and distinct id to standard output.
  static std::unique_ptr<AnalyticsKit> Create(AnalyticsKitSettings settings);

  // Builds a "track" record and queues it; false (nothing queued) when a
  // check fails.
  bool Track(const std::string& event_name, const Properties& properties);

  bool Flush() { return consumer_.Flush(); }
  bool FlushPart(size_t count, bool drop_failed_batch) {
    return consumer_.FlushPart(count, drop_failed_batch);
  }
  void Clear() { consumer_.Clear(); }
  void Dump() { consumer_.Dump(); }

  const Properties& super_properties() const { return super_properties_; }
  DefaultConsumer& consumer() { return consumer_; }

 private:
  explicit AnalyticsKit(AnalyticsKitSettings settings);

  const Properties super_properties_;
  const std::string distinct_id_;
  const bool is_login_id_;
  const EpochMsClock clock_;
  DefaultConsumer consumer_;
};

}  // namespace analytics

#endif  // COMMON_UTIL_ANALYTICS_ANALYTICS_KIT_H_
