// A fresh process whose first two analytics calls race each other.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/util/analytics/analytics_facade.h"
#include "common/util/analytics/report_wrapper.h"
#include "common/util/analytics/tests/report_sandbox.h"
#include "common/util/machine_id.h"

namespace {

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(AnalyticsInitRaceTest, TwoFirstCallersGiveOneInitAndBothEventsFollowIt) {
  analytics_test::ReportSandbox sandbox;
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0;
  int finished = 0;
  // The initialisation reads the machine id. Hold it there until both callers
  // are under way and give the other caller the chance to run past it, which
  // it must not take: its event would then be posted before the
  // initialisation and lost.
  SetAdapterListSourceForTesting([&](std::vector<AdapterInfo>* list) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return started == 2; });
    changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return finished > 0; });
    AdapterInfo adapter;
    adapter.mac = analytics_test::kSandboxMac;
    list->push_back(adapter);
    return 0;
  });
  auto caller = [&](const std::string& sender) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      ++started;
    }
    changed.notify_all();
    TrackPageTrigger("race", sender);
    {
      std::lock_guard<std::mutex> lock(mutex);
      ++finished;
    }
    changed.notify_all();
  };

  testing::internal::CaptureStdout();
  std::thread first(caller, "first");
  std::thread second(caller, "second");
  first.join();
  second.join();
  WaitForReportTasksForTesting();
  EXPECT_EQ(CountOf(testing::internal::GetCapturedStdout(), "DefaultConsumer\n"), 1u);

  const auto records = sandbox.RecordsSince(0);
  ASSERT_EQ(records.size(), 2u);
  std::set<std::string> senders;
  for (const auto& record : records) {
    senders.insert(record.properties.at("sender"));
    EXPECT_EQ(record.properties.at("event_id"), "race");
    EXPECT_EQ(record.properties.at("$device_id"), analytics_test::kSandboxMac);
    // No student id has been set in this process.
    EXPECT_EQ(record.properties.at("student_id"), "");
    EXPECT_EQ(record.properties.at("u_id"), "");
  }
  EXPECT_EQ(senders, (std::set<std::string>{"first", "second"}));
}

}  // namespace
