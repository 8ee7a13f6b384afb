#ifndef COMMON_UTIL_ANALYTICS_TESTS_REPORT_SANDBOX_H_
#define COMMON_UTIL_ANALYTICS_TESTS_REPORT_SANDBOX_H_

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/util/analytics/tests/loopback_collector.h"
#include "common/util/analytics/tests/test_data.h"
#include "testing/support/scoped_env.h"
#include "testing/support/temp_folder.h"

namespace analytics_test {

// The machine id the sandbox's one network adapter gives.
inline constexpr char kSandboxMac[] = "0a-1b-2c-3d-4e-5f";
// The version in the sandbox's config.json.
inline constexpr char kSandboxVersion[] = "3.4.5.6";

// One record as the collector received it. Every property of this system's
// events is a string; another type records a test failure.
struct ReceivedRecord {
  std::string event;
  std::string distinct_id;
  std::map<std::string, std::string> properties;
};

// Everything the facade reads from outside, made local to one test process:
// a program folder with its config.json, a user data folder (so the cache
// folder and "Report.dat" live under it), a loopback collector named by
// ZUMOVA_ANALYTICS_URL, and one network adapter. Restores what it changed.
class ReportSandbox {
 public:
  ReportSandbox();
  ~ReportSandbox();

  ReportSandbox(const ReportSandbox&) = delete;
  ReportSandbox& operator=(const ReportSandbox&) = delete;

  // Rewrites config.json and reloads the configuration.
  void WriteConfig(const std::string& version, bool debug);

  // The staging file the facade uses.
  std::string StagingFilePath() const;

  size_t request_count() const { return collector_.requests().size(); }

  // The records of every request from index `first_request` on, in arrival
  // order.
  std::vector<ReceivedRecord> RecordsSince(size_t first_request) const;

  LoopbackCollector& collector() { return collector_; }

 private:
  testing_support::TempFolder exe_dir_;
  testing_support::TempFolder data_dir_;
  LoopbackCollector collector_;
  std::optional<testing_support::ScopedEnv> url_;
  std::optional<testing_support::ScopedEnv> data_home_;
};

// The records whose "event_id" property is `event_id`.
std::vector<ReceivedRecord> WithEventId(const std::vector<ReceivedRecord>& records,
                                        const std::string& event_id);

}  // namespace analytics_test

#endif  // COMMON_UTIL_ANALYTICS_TESTS_REPORT_SANDBOX_H_
