// Facade and wrapper behaviour with one session shared by every test of this
// process: the first call initialises it, whichever test that is. Each test
// looks only at the requests that arrive after it starts and sets the ids it
// relies on.
#include "common/util/analytics/analytics_facade.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/util/analytics/report_wrapper.h"
#include "common/util/analytics/tests/report_sandbox.h"
#include "common/util/analytics/tests/test_data.h"
#include "common/util/machine_info.h"
#include "common/util/system_info.h"
#include "testing/support/debug_log_capture.h"

namespace {

using analytics_test::ReceivedRecord;
using analytics_test::ReportSandbox;
using analytics_test::WithEventId;
using StringMap = std::map<std::string, std::string>;

// The event name of the record planted in the staging file, so tests can recognise it and leave it
// out.
constexpr char kStagedEvent[] = "staged_by_an_earlier_run";

ReportSandbox* g_sandbox = nullptr;

class SandboxEnvironment : public testing::Environment {
 public:
  // The sandbox is created before any test runs, so the staging file already holds one record when
  // the process makes its first call.
  void SetUp() override {
    g_sandbox = new ReportSandbox();
    // A record left in the staging file before this process reported anything.
    std::filesystem::create_directories(
        std::filesystem::path(g_sandbox->StagingFilePath()).parent_path());
    analytics_test::WriteFile(g_sandbox->StagingFilePath(),
                              std::string("{\"distinct_id\":\"old\",\"event\":\"") + kStagedEvent +
                                  "\",\"properties\":{},\"time\":1,\"type\":\"track\"}\n");
  }
  void TearDown() override {
    delete g_sandbox;
    g_sandbox = nullptr;
  }
};

// gtest takes ownership of the environment and runs its SetUp before the first test and its
// TearDown after the last.
const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new SandboxEnvironment);

// The nine common properties plus the kit's own, for the given ids.
StringMap CommonProperties(const std::string& student, const std::string& class_id,
                           const std::string& room) {
  return StringMap{{"$lib", "cpp"},
                   {"$lib_version", "0.1"},
                   {"app_build_version", analytics_test::kSandboxVersion},
                   {"$os", "Windows"},
                   {"$os_version", GetOsVersion()},
                   {"$device_id", analytics_test::kSandboxMac},
                   {"student_id", student},
                   {"class_id", class_id},
                   {"room_id", room},
                   {"app_name", "pc_app_s"},
                   {"u_id", student}};
}

// Keys in `extra` replace the ones in `base`. For example, `student_id` "other" replaces "stu-1",
// while `u_id` keeps "stu-1".
StringMap With(StringMap base, const StringMap& extra) {
  for (const auto& [key, value] : extra) base[key] = value;
  return base;
}

class AnalyticsFacadeTest : public testing::Test {
 protected:
  // Counting starts from the requests already received, so earlier tests' traffic is ignored.
  void SetUp() override { first_request_ = g_sandbox->request_count(); }
  // Turns reporting back on even if a test failed while it was off; otherwise every later test
  // would see no records.
  void TearDown() override { SetReportEnabled(true); }

  // Every record that arrived since the test started, once all posted work
  // has run; less the staged record, which goes out with the process's first
  // send, whichever test makes it.
  std::vector<ReceivedRecord> NewRecords() {
    // Waits for posted work first; otherwise records still on their way would be missed.
    WaitForReportTasksForTesting();
    std::vector<ReceivedRecord> records;
    for (auto& record : g_sandbox->RecordsSince(first_request_)) {
      if (record.event != kStagedEvent) records.push_back(std::move(record));
    }
    return records;
  }

  void SetIds(const std::string& student, const std::string& class_id, const std::string& room) {
    SetReportStudentId(student);
    SetReportClassId(class_id);
    SetReportRoomId(room);
  }

  size_t first_request_ = 0;
};

// Each case moves `first_request_` forward, so exactly one record must arrive per call. A page
// trigger is sent as `page_trigger_onlineclassroom` with the page id in `event_id`, while other
// events get the `_onlineclassroom` suffix. The distinct id is always the sandbox MAC.
TEST_F(AnalyticsFacadeTest, EachEventCallBuildsItsRecord) {
  struct Case {
    const char* what;
    std::function<void()> call;
    std::string event;
    StringMap properties;
  };
  const StringMap common = CommonProperties("stu-1", "cls-1", "room-1");
  const Case cases[] = {
      {"page trigger", [] { TrackPageTrigger("app_OnLoadError", "-105 http://a/"); },
       "page_trigger_onlineclassroom",
       With(common, {{"event_id", "app_OnLoadError"}, {"sender", "-105 http://a/"}})},
      {"event", [] { TrackEvent("app_start", ""); }, "app_start_onlineclassroom",
       With(common, {{"sender", ""}})},
      {"event with properties",
       [] {
         // An explicit `student_id` property overrides the common one for this record only.
         TrackEventWithProperties("homework", {{"course", "c1"}, {"student_id", "other"}});
       },
       "homework_onlineclassroom", With(common, {{"course", "c1"}, {"student_id", "other"}})},
  };
  SetIds("stu-1", "cls-1", "room-1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    first_request_ = g_sandbox->request_count();
    c.call();
    const auto records = NewRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].event, c.event);
    EXPECT_EQ(records[0].distinct_id, analytics_test::kSandboxMac);
    EXPECT_EQ(records[0].properties, c.properties);
  }
}

// Ids and events are set in alternation; each record must carry the ids set just before its own
// call, not the last ones set.
TEST_F(AnalyticsFacadeTest, EventsSeeTheIdsSetBeforeThemInOrder) {
  for (int i = 0; i < 5; ++i) {
    const std::string n = std::to_string(i);
    SetIds("stu-" + n, "cls-" + n, "room-" + n);
    TrackPageTrigger("order_check", n);
  }
  const auto records = WithEventId(NewRecords(), "order_check");
  ASSERT_EQ(records.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    const std::string n = std::to_string(i);
    const StringMap& p = records[static_cast<size_t>(i)].properties;
    EXPECT_EQ(p.at("sender"), n);
    EXPECT_EQ(p.at("student_id"), "stu-" + n);
    EXPECT_EQ(p.at("u_id"), "stu-" + n);
    EXPECT_EQ(p.at("class_id"), "cls-" + n);
    EXPECT_EQ(p.at("room_id"), "room-" + n);
  }
}

// The shared session is initialised first, whichever test came before. Events made while reporting
// is off are dropped, but the id set then still reaches the next event.
TEST_F(AnalyticsFacadeTest, SwitchedOffDropsEventsButIdsStillChange) {
  EnsureReportInit();
  SetReportEnabled(false);
  TrackPageTrigger("while_off", "");
  TrackEvent("while_off", "");
  TrackEventWithProperties("while_off", {});
  SetReportStudentId("set-while-off");
  EXPECT_TRUE(NewRecords().empty());

  SetReportEnabled(true);
  TrackPageTrigger("switched_on", "");
  const auto records = NewRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].properties.at("event_id"), "switched_on");
  EXPECT_EQ(records[0].properties.at("student_id"), "set-while-off");
}

// The debug flag is written between cases in the same process and takes effect straight away. A
// page trigger echoes `zcef <id> <sender>`, a plain event echoes `zcef <name> <sender>`, and an
// event with properties echoes only `zcef <name>`.
TEST_F(AnalyticsFacadeTest, DeveloperModeEchoesEveryEventToTheDebugOutput) {
  struct Case {
    bool debug;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {true, {"zcef echo_id echo sender", "zcef app_start ", "zcef homework"}},
      {false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.debug);
    g_sandbox->WriteConfig(analytics_test::kSandboxVersion, c.debug);
    std::vector<std::string> lines;
    {
      testing_support::DebugLogCapture log;
      TrackPageTrigger("echo_id", "echo sender");
      TrackEvent("app_start", "");
      TrackEventWithProperties("homework", {{"k", "v"}});
      lines = log.Lines();
    }
    EXPECT_EQ(lines, c.lines);
  }
  g_sandbox->WriteConfig(analytics_test::kSandboxVersion, false);
  // Echoing does not replace sending: one `echo_id` record arrives per case, two in all.
  EXPECT_EQ(WithEventId(NewRecords(), "echo_id").size(), 2u);
}

TEST_F(AnalyticsFacadeTest, MachineInfoReachesTheCollectorAsAPageTrigger) {
  ReportMachineInfo(PageTriggerReporter());
  const auto records = WithEventId(NewRecords(), "machine_info");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].event, "page_trigger_onlineclassroom");
  EXPECT_EQ(records[0].properties.at("sender"), BuildMachineDescription(CollectMachineFacts()));
}

TEST_F(AnalyticsFacadeTest, InitialisationHappensOncePerProcess) {
  EnsureReportInit();
  g_sandbox->WriteConfig("9.9.9.9", false);
  EnsureReportInit();
  TrackPageTrigger("after_second_init", "");
  g_sandbox->WriteConfig(analytics_test::kSandboxVersion, false);
  const auto records = WithEventId(NewRecords(), "after_second_init");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].properties.at("app_build_version"), analytics_test::kSandboxVersion);
}

// Counts over every request since the process started, because whichever test sent first carried
// the staged record. The staging file is left empty afterwards.
TEST_F(AnalyticsFacadeTest, AnEarlierRunsStagedRecordsGoOutWithTheFirstSend) {
  TrackPageTrigger("staging_probe", "");
  WaitForReportTasksForTesting();
  int staged = 0;
  for (const auto& record : g_sandbox->RecordsSince(0)) staged += record.event == kStagedEvent;
  EXPECT_EQ(staged, 1);
  EXPECT_EQ(analytics_test::ReadFile(g_sandbox->StagingFilePath()), "");
}

}  // namespace
