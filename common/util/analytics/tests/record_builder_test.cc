/*
 * Tests for BuildRecord, which turns a RecordContext, a record type, an event name, an optional
 * original id and event properties into one JSON record text, or into nothing when a check fails.
 * The fixture gives every record a fixed clock, distinct id and super properties, so the whole
 * text is predictable except the random leading "_track_id", which WithoutTrackId cuts off before
 * comparing. The expected texts show members in byte order, super properties merged under the
 * event's own properties, and failed checks printing a message to stderr and yielding no record.
 */
#include "common/util/analytics/record_builder.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <set>

#include "common/util/analytics/tests/strict_json.h"

namespace analytics {
namespace {

// Fixed clock reading; a record whose properties carry no "$time" shows it verbatim as "time".
constexpr std::int64_t kNow = 1700000000123;

class RecordBuilderTest : public testing::Test {
 protected:
  // super_properties points at the fixture's super_, so a context must not outlive the fixture;
  // login turns into "$is_login_id":true inside properties.
  RecordContext Context(bool login = false) {
    RecordContext context;
    context.super_properties = &super_;
    context.distinct_id = "00-11-22-33-44-55";
    context.is_login_id = login;
    context.clock = [] { return kNow; };
    return context;
  }

  // Splits off the random "_track_id" and returns the rest of the record.
  static std::string WithoutTrackId(const std::string& record, std::int64_t* track_id = nullptr) {
    // Anchored at the start: the track id must be the record's first member, and its value may be
    // negative.
    static const std::regex head("^\\{\"_track_id\":(-?[0-9]+),");
    std::smatch m;
    if (!std::regex_search(record, m, head)) {
      ADD_FAILURE() << "record does not start with a track id: " << record;
      return "";
    }
    // Parsed as 64-bit so that a value outside the 32-bit range can still be seen and checked by
    // TrackIdsAreSigned32BitAndVary.
    if (track_id) *track_id = std::stoll(m[1].str());
    // The match covers "{" as well, so the rest starts at the next member's opening quote, which
    // is why the expected texts below begin with "\"distinct_id\"".
    return record.substr(m.length(0));
  }

  // These two entries appear twice in a record: in "lib" (with "$lib_method":"code" added) and at
  // the front of "properties".
  Properties super_{{"$lib", std::string("cpp")}, {"$lib_version", std::string("0.1")}};
};

TEST_F(RecordBuilderTest, TrackRecordHasItsMembersInByteOrder) {
  auto record = BuildRecord(Context(), "track", "page_trigger_onlineclassroom", "",
                            {{"sender", std::string("s")}, {"event_id", std::string("e")}});
  ASSERT_TRUE(record);
  EXPECT_EQ(WithoutTrackId(*record),
            "\"distinct_id\":\"00-11-22-33-44-55\",\"event\":\"page_trigger_onlineclassroom\","
            "\"lib\":{\"$lib\":\"cpp\",\"$lib_method\":\"code\",\"$lib_version\":\"0.1\"},"
            "\"properties\":{\"$lib\":\"cpp\",\"$lib_version\":\"0.1\",\"event_id\":\"e\","
            "\"sender\":\"s\"},\"time\":1700000000123,\"type\":\"track\"}");
}

// "$time" and "$project" leave properties and become the top-level "time" and "project",
// overriding the clock; an event "$lib" wins inside properties, while the "lib" object keeps the
// super value "cpp".
TEST_F(RecordBuilderTest, TimeProjectAndLoginFlagMoveOutOfOrIntoProperties) {
  auto record = BuildRecord(Context(/*login=*/true), "track", "app_start_onlineclassroom", "",
                            {{"$time", DateTime{1600000000000}},
                             {"$project", std::string("school")},
                             {"$lib", std::string("replaced")}});
  ASSERT_TRUE(record);
  EXPECT_EQ(WithoutTrackId(*record),
            "\"distinct_id\":\"00-11-22-33-44-55\",\"event\":\"app_start_onlineclassroom\","
            "\"lib\":{\"$lib\":\"cpp\",\"$lib_method\":\"code\",\"$lib_version\":\"0.1\"},"
            "\"project\":\"school\",\"properties\":{\"$is_login_id\":true,\"$lib\":\"replaced\","
            "\"$lib_version\":\"0.1\"},\"time\":1600000000000,\"type\":\"track\"}");
}

TEST_F(RecordBuilderTest, SignupRecordCarriesTheOriginalId) {
  auto record = BuildRecord(Context(), "track_signup", "$SignUp", "old-id", {});
  ASSERT_TRUE(record);
  EXPECT_EQ(WithoutTrackId(*record),
            "\"distinct_id\":\"00-11-22-33-44-55\",\"event\":\"$SignUp\","
            "\"lib\":{\"$lib\":\"cpp\",\"$lib_method\":\"code\",\"$lib_version\":\"0.1\"},"
            "\"original_id\":\"old-id\",\"properties\":{\"$lib\":\"cpp\",\"$lib_version\":\"0.1\"},"
            "\"time\":1700000000123,\"type\":\"track_signup\"}");

  testing::internal::CaptureStderr();
  // A signup with an empty original id is refused and says so on stderr.
  EXPECT_FALSE(BuildRecord(Context(), "track_signup", "$SignUp", "", {}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "The Original ID is empty.\n");
}

TEST_F(RecordBuilderTest, FailedChecksMakeNoRecord) {
  testing::internal::CaptureStderr();
  // 101 characters, one more than the limit of 100 named in the message.
  EXPECT_FALSE(BuildRecord(Context(), "track", std::string(101, 'e'), "", {}));
  EXPECT_FALSE(BuildRecord(Context(), "track", "ok", "", {{"a key", std::string("")}}));
  // The two messages follow each other with no line end between them, unlike the original id
  // message.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "The Event Name is empty or too long, max length is 100"
            "The Property Key need to be a valid variable name.");
}

TEST_F(RecordBuilderTest, ControlBytesInValuesStillGiveValidJson) {
  // The NUL is appended on its own because a literal would end there; the strict parse rejects raw
  // control bytes, so passing it and getting the exact bytes back shows they were escaped.
  const std::string sender = std::string("esc\x1b nul") + '\0' + "bell\x07";
  auto record =
      BuildRecord(Context(), "track", "page_trigger_onlineclassroom", "", {{"sender", sender}});
  ASSERT_TRUE(record);
  const auto parsed = analytics_test::ParseStrictJson(*record);
  ASSERT_TRUE(parsed.IsObject());
  EXPECT_EQ(analytics_test::StringOf(parsed["properties"]["sender"]), sender);
}

TEST_F(RecordBuilderTest, TrackIdsAreSigned32BitAndVary) {
  std::set<std::int64_t> ids;
  for (int i = 0; i < 16; ++i) {
    auto record = BuildRecord(Context(), "track", "e", "", {});
    ASSERT_TRUE(record);
    std::int64_t id = 0;
    WithoutTrackId(*record, &id);
    EXPECT_GE(id, INT32_MIN);
    EXPECT_LE(id, INT32_MAX);
    ids.insert(id);
  }
  // A constant id would leave one entry after 16 records; more than one shows the id varies
  // between records.
  EXPECT_GT(ids.size(), 1u);
}

}  // namespace
}  // namespace analytics
