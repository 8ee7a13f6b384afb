// A fresh process whose first initialisation finds no network adapter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/util/analytics/analytics_facade.h"
#include "common/util/analytics/report_wrapper.h"
#include "common/util/analytics/tests/report_sandbox.h"
#include "common/util/machine_id.h"

namespace {

TEST(AnalyticsNoMachineIdTest, InitialisationFailsAndEveryLaterEventIsDropped) {
  analytics_test::ReportSandbox sandbox;
  SetAdapterListSourceForTesting([](std::vector<AdapterInfo>*) { return 0; });

  testing::internal::CaptureStderr();
  TrackPageTrigger("no_machine_id", "");
  TrackEvent("app_start", "");
  WaitForReportTasksForTesting();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "The Distinct ID is empty.\n");

  // An adapter appears: the id is known now, but this process stays without a
  // kit.
  SetAdapterListSourceForTesting([](std::vector<AdapterInfo>* list) {
    AdapterInfo adapter;
    adapter.mac = analytics_test::kSandboxMac;
    list->push_back(adapter);
    return 0;
  });
  ASSERT_EQ(GetMachineId(), analytics_test::kSandboxMac);
  EnsureReportInit();
  SetReportStudentId("stu");
  TrackPageTrigger("after_adapter", "");
  TrackEventWithProperties("late", {{"k", "v"}});
  WaitForReportTasksForTesting();

  EXPECT_EQ(sandbox.request_count(), 0u);
}

}  // namespace
