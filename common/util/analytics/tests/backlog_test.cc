// A collector that stalls builds a backlog of events behind the send under
// way. Every test of this process shares one session; each looks only at the
// requests that arrive after it starts.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/util/analytics/analytics_facade.h"
#include "common/util/analytics/report_wrapper.h"
#include "common/util/analytics/tests/report_sandbox.h"

namespace {

using analytics_test::ReceivedRecord;
using analytics_test::ReportSandbox;

ReportSandbox* g_sandbox = nullptr;

class SandboxEnvironment : public testing::Environment {
 public:
  void SetUp() override { g_sandbox = new ReportSandbox(); }
  void TearDown() override {
    delete g_sandbox;
    g_sandbox = nullptr;
  }
};

const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new SandboxEnvironment);

class AnalyticsBacklogTest : public testing::Test {
 protected:
  void SetUp() override {
    first_request_ = g_sandbox->request_count();
    collector().set_stall(true);
  }
  void TearDown() override {
    collector().set_on_request(nullptr);
    collector().set_stall(false);
    collector().Release();
    WaitForReportTasksForTesting();
    // However long the backlog, one task at a time waits to take it.
    EXPECT_EQ(PeakQueuedReportTasksForTesting(), 1u);
  }

  analytics_test::LoopbackCollector& collector() { return g_sandbox->collector(); }

  // Reports `first`, and once the collector holds that send, `count` more
  // events named `prefix` + their number.
  void BuildBacklog(const std::string& first, const std::string& prefix, int count) {
    TrackPageTrigger(first, "");
    ASSERT_TRUE(collector().WaitForRequests(first_request_ + 1));
    for (int i = 0; i < count; ++i) TrackPageTrigger(prefix + std::to_string(i), "");
  }

  std::vector<ReceivedRecord> Records() const { return g_sandbox->RecordsSince(first_request_); }
  size_t Requests() const { return g_sandbox->request_count() - first_request_; }

  static std::set<std::string> EventIds(const std::vector<ReceivedRecord>& records) {
    std::set<std::string> ids;
    for (const ReceivedRecord& r : records) {
      auto it = r.properties.find("event_id");
      if (it != r.properties.end()) ids.insert(it->second);
    }
    return ids;
  }

  size_t first_request_ = 0;
};

// The events that came in during the stalled send leave together once the
// collector answers: one send of batches of 30, not one send per event.
TEST_F(AnalyticsBacklogTest, StalledEventsLeaveInOneSendAfterTheCollectorRecovers) {
  BuildBacklog("backlog_first", "backlog_", 49);
  collector().Release();
  WaitForReportTasksForTesting();
  std::set<std::string> ids = EventIds(Records());
  EXPECT_EQ(ids.size(), 50u);
  EXPECT_TRUE(ids.count("backlog_first"));
  EXPECT_TRUE(ids.count("backlog_48"));
  EXPECT_LE(Requests(), 3u);  // the stalled send, then 30 + 19
}

// With a collector a round trip of a twentieth of the exit wait away, "app_end"
// behind a backlog still leaves before the program stops waiting for it.
TEST_F(AnalyticsBacklogTest, AppEndLeavesWithinTheExitWaitAfterABacklog) {
  collector().set_on_request(
      [] { std::this_thread::sleep_for(std::chrono::milliseconds(kReportExitWaitMs / 20)); });
  BuildBacklog("before_end_first", "before_end_", 49);
  TrackEvent("app_end", "");
  collector().Release();
  EXPECT_TRUE(WaitForReportTasks(kReportExitWaitMs));
  bool app_end = false;
  for (const ReceivedRecord& r : Records()) app_end |= r.event == "app_end_onlineclassroom";
  EXPECT_TRUE(app_end);
}

// While a send stalls, the calls waiting for it stay bounded: past the kit's
// limit the oldest events go, and an id set again before any event keeps only
// its last value, which the next event carries.
TEST_F(AnalyticsBacklogTest, WaitingCallsStayBounded) {
  BuildBacklog("flood_first", "flood_", 10000);
  for (int i = 0; i < 1000; ++i) SetReportClassId("class_" + std::to_string(i));
  TrackPageTrigger("flood_end", "");
  EXPECT_LE(WaitingReportCallsForTesting(), 101u);
  collector().Release();
  WaitForReportTasksForTesting();
  const std::vector<ReceivedRecord> records = Records();
  std::set<std::string> ids = EventIds(records);
  EXPECT_TRUE(ids.count("flood_9999"));
  EXPECT_FALSE(ids.count("flood_0"));
  EXPECT_LE(records.size(), 101u);
  for (const ReceivedRecord& r : records) {
    if (r.properties.at("event_id") == "flood_end") {
      EXPECT_EQ(r.properties.at("class_id"), "class_999");
    }
  }
}

// An id set before each event of a long backlog: once the oldest events go,
// their ids go with them rather than piling up in front of the events left.
TEST_F(AnalyticsBacklogTest, IdsSetBetweenDroppedEventsStayBounded) {
  BuildBacklog("mixed_first", "mixed_", 0);
  for (int i = 0; i < 1000; ++i) {
    SetReportRoomId("room_" + std::to_string(i));
    TrackPageTrigger("mixed_" + std::to_string(i), "");
  }
  EXPECT_LE(WaitingReportCallsForTesting(), 201u);
  collector().Release();
  WaitForReportTasksForTesting();
  size_t checked = 0;
  for (const ReceivedRecord& r : Records()) {
    const std::string& id = r.properties.at("event_id");
    if (id.rfind("mixed_", 0) != 0 || id == "mixed_first") continue;
    EXPECT_EQ(r.properties.at("room_id"), "room_" + id.substr(6));
    ++checked;
  }
  EXPECT_EQ(checked, 100u);
}

}  // namespace
