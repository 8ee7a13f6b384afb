// A fresh process that starts with analytics switched off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/util/analytics/analytics_facade.h"
#include "common/util/analytics/report_wrapper.h"
#include "common/util/analytics/tests/report_sandbox.h"
#include "common/util/machine_id.h"

namespace {

TEST(AnalyticsSwitchedOffStartTest, NothingIsInitialisedWhileOffButIdsReachTheSession) {
  analytics_test::ReportSandbox sandbox;
  // Counts reads of the adapter list; zero while switched off shows initialisation never ran.
  int machine_id_reads = 0;
  SetAdapterListSourceForTesting([&machine_id_reads](std::vector<AdapterInfo>* list) {
    ++machine_id_reads;
    AdapterInfo adapter;
    adapter.mac = analytics_test::kSandboxMac;
    list->push_back(adapter);
    return 0;
  });

  SetReportEnabled(false);
  TrackPageTrigger("while_off", "");
  TrackEvent("while_off", "");
  TrackEventWithProperties("while_off", {});
  // Ids set while off are kept and show up on the first record sent once switched on.
  SetReportStudentId("stu-off");
  SetReportClassId("cls-off");
  SetReportRoomId("room-off");
  WaitForReportTasksForTesting();
  EXPECT_EQ(machine_id_reads, 0) << "initialised while switched off";
  EXPECT_EQ(sandbox.request_count(), 0u);

  SetReportEnabled(true);
  TrackPageTrigger("switched_on", "");
  WaitForReportTasksForTesting();
  const auto records = sandbox.RecordsSince(0);
  // Only one record: events tracked while off were dropped, not held back.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].properties.at("event_id"), "switched_on");
  EXPECT_EQ(records[0].properties.at("student_id"), "stu-off");
  // The student id is sent twice, as "student_id" and as "u_id".
  EXPECT_EQ(records[0].properties.at("u_id"), "stu-off");
  EXPECT_EQ(records[0].properties.at("class_id"), "cls-off");
  EXPECT_EQ(records[0].properties.at("room_id"), "room-off");
}

}  // namespace
