/*
 * Tests the kit against a loopback collector. Each test creates a kit with a fixed clock and a
 * staging file in a fresh temporary folder, tracks events, flushes, and parses every received
 * batch as strict JSON. The checks cover record fields, order, refusals, the 100-record bound and
 * the escaping of control characters. Creation prints its settings on standard output, which the
 * tests capture either to check it or to keep it quiet.
 */
#include "common/util/analytics/analytics_kit.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/util/analytics/tests/loopback_collector.h"
#include "common/util/analytics/tests/strict_json.h"
#include "common/util/analytics/tests/test_data.h"
#include "testing/support/temp_folder.h"

namespace analytics {
namespace {

// Every test clock returns this fixed time, so each record's "time" can be compared exactly.
constexpr std::int64_t kNow = 1700000000000;

class AnalyticsKitTest : public testing::Test {
 protected:
  AnalyticsKitSettings Settings(const std::string& distinct_id) {
    AnalyticsKitSettings settings;
    settings.collector_url = collector_.url();
    settings.staging_file_path = dir_ / "Report.dat";
    settings.max_staged_records = 100;
    settings.distinct_id = distinct_id;
    settings.clock = [] { return kNow; };
    return settings;
  }

  // Standard output is captured and discarded, because Create prints the collector, the staging
  // path and the distinct id.
  std::unique_ptr<AnalyticsKit> CreateQuietly(const std::string& distinct_id) {
    testing::internal::CaptureStdout();
    auto kit = AnalyticsKit::Create(Settings(distinct_id));
    testing::internal::GetCapturedStdout();
    return kit;
  }

  // Every record the collector received, each batch parsed as strict JSON.
  std::vector<const rapidjson::Value*> ReceivedRecords() {
    std::vector<const rapidjson::Value*> records;
    for (const auto& batch : collector_.batches()) {
      // The documents are kept in parsed_ because the returned pointers point into them; the
      // pointers stay valid for the fixture's lifetime.
      parsed_.push_back(
          std::make_unique<rapidjson::Document>(analytics_test::ParseStrictJson(batch)));
      const rapidjson::Document& document = *parsed_.back();
      // A batch that is not an array fails the test, but the remaining batches are still read.
      if (!document.IsArray()) {
        ADD_FAILURE() << "batch is not an array";
        continue;
      }
      for (const auto& record : document.GetArray()) records.push_back(&record);
    }
    return records;
  }

  static std::string Str(const rapidjson::Value& value) { return analytics_test::StringOf(value); }

  testing_support::TempFolder dir_;
  analytics_test::LoopbackCollector collector_;
  std::vector<std::unique_ptr<rapidjson::Document>> parsed_;
};

TEST_F(AnalyticsKitTest, CreationAnnouncesItsSettings) {
  testing::internal::CaptureStdout();
  auto kit = AnalyticsKit::Create(Settings("00-11-22-33-44-55"));
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(kit);
  EXPECT_EQ(out,
            "DefaultConsumer\n"
            "~~~~~~~~~~~~~~~~~~~~~~~~~~" +
                collector_.url() +
                "\n"
                "~~~~~~~~~~~~~~~~~~~~~~~~~~" +
                (dir_ / "Report.dat") +
                "\n"
                "~~~~~~~~~~~~~~~~~~~~~~~~~~00-11-22-33-44-55\n");
  // Right after creation, the only super properties are the library name and version.
  EXPECT_EQ(kit->super_properties(),
            (Properties{{"$lib", std::string("cpp")}, {"$lib_version", std::string("0.1")}}));
}

TEST_F(AnalyticsKitTest, DistinctIdIsCheckedBeforeCreation) {
  struct Case {
    std::string id;
    bool created;
    std::string message;
  };
  // 255 characters is the longest id accepted. Both 256 characters and an empty id are refused,
  // each with its own message on standard error.
  const Case cases[] = {
      {std::string(255, 'd'), true, ""},
      {std::string(256, 'd'), false, "The Distinct ID is too long, max length is 255.\n"},
      {"", false, "The Distinct ID is empty.\n"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    auto kit = AnalyticsKit::Create(Settings(c.id));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(kit != nullptr, c.created) << c.id.size();
    // A refused id prints nothing on standard output, so only a created kit announces its
    // settings.
    EXPECT_EQ(out.empty(), !c.created) << c.id.size();
  }
}

TEST_F(AnalyticsKitTest, TrackedEventsReachTheCollectorInOrder) {
  auto kit = CreateQuietly("dev-1");
  ASSERT_TRUE(kit);
  ASSERT_TRUE(kit->Track("page_trigger_onlineclassroom",
                         {{"event_id", std::string("machine_info")}, {"sender", std::string("")}}));
  ASSERT_TRUE(kit->Track("app_start_onlineclassroom", {{"sender", std::string("")}}));
  EXPECT_TRUE(kit->Flush());
  const auto records = ReceivedRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(Str((*records[0])["event"]), "page_trigger_onlineclassroom");
  EXPECT_EQ(Str((*records[0])["properties"]["event_id"]), "machine_info");
  EXPECT_EQ(Str((*records[0])["distinct_id"]), "dev-1");
  EXPECT_EQ((*records[0])["time"].GetInt64(), kNow);
  EXPECT_EQ(Str((*records[0])["type"]), "track");
  EXPECT_EQ(Str((*records[1])["event"]), "app_start_onlineclassroom");
  // Settings leaves is_login_id at its default, and the record then carries no "$is_login_id"
  // property.
  EXPECT_FALSE((*records[1])["properties"].HasMember("$is_login_id"));
}

TEST_F(AnalyticsKitTest, RefusedEventsAreNotQueued) {
  auto kit = CreateQuietly("dev-1");
  ASSERT_TRUE(kit);
  testing::internal::CaptureStderr();
  // 101 characters is one past the event-name limit, and a key with a space is not a valid
  // variable name. The two messages end without a line feed, so they arrive joined.
  EXPECT_FALSE(kit->Track(std::string(101, 'e'), {}));
  EXPECT_FALSE(kit->Track("ok", {{"student id", std::string("1")}}));
  EXPECT_TRUE(kit->Track(std::string(100, 'e'), {}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "The Event Name is empty or too long, max length is 100"
            "The Property Key need to be a valid variable name.");
  // Only the 100-character name was queued; refused events leave nothing in the queue.
  EXPECT_EQ(kit->consumer().queued_count(), 1u);
}

TEST_F(AnalyticsKitTest, The101stRecordDropsTheOldest) {
  auto kit = CreateQuietly("dev-1");
  ASSERT_TRUE(kit);
  // i runs from 0 to 100, which makes 101 records, one past the limit of 100.
  for (int i = 0; i <= 100; ++i) {
    ASSERT_TRUE(kit->Track("e", {{"sender", std::to_string(i)}}));
  }
  EXPECT_EQ(kit->consumer().queued_count(), 100u);
  EXPECT_TRUE(kit->Flush());
  const auto records = ReceivedRecords();
  ASSERT_EQ(records.size(), 100u);
  for (int i = 0; i < 100; ++i) {
    // Record i carries sender i + 1, because the record with sender 0 was dropped.
    EXPECT_EQ(Str((*records[static_cast<size_t>(i)])["properties"]["sender"]),
              std::to_string(i + 1));
  }
}

TEST_F(AnalyticsKitTest, ControlCharacterInASenderStillGivesAValidBatch) {
  auto kit = CreateQuietly("dev-1");
  ASSERT_TRUE(kit);
  // A vertical tab and an escape sequence are both control characters that JSON allows only in
  // escaped form.
  const std::string sender = "line\x0bvertical tab\x1b[31m";
  ASSERT_TRUE(kit->Track("page_trigger_onlineclassroom", {{"sender", sender}}));
  ASSERT_TRUE(kit->Track("app_end_onlineclassroom", {{"sender", std::string("")}}));
  EXPECT_TRUE(kit->Flush());
  const auto records = ReceivedRecords();
  ASSERT_EQ(records.size(), 2u);
  // The strict parse accepted the batch and returned the sender unchanged, so the control
  // characters were escaped rather than dropped.
  EXPECT_EQ(Str((*records[0])["properties"]["sender"]), sender);
}

}  // namespace
}  // namespace analytics
