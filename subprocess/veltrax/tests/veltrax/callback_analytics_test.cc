/*
 * Checks the two line readers of callback_analytics against tables of texts. Each LogCase runs
 * through ReadsTheEventOfTheLine, which first requires that an event is present exactly when one
 * is expected and only then compares the event id and sender. CoreEventTypeOf is checked directly
 * against object and non-object texts.
 */
#include "subprocess/veltrax/callback_analytics.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// A nullopt `expected` means the line must yield no event at all. That differs from an event whose
// id and sender are both empty, which is what a marked line gives when msg is missing or is not a
// string.
struct LogCase {
  const char* line;
  std::optional<LogLineEvent> expected;
};

// Lets gtest name a failing case by its line instead of printing the struct's bytes.
std::ostream& operator<<(std::ostream& os, const LogCase& c) { return os << c.line; }

class LogLineEventTest : public ::testing::TestWithParam<LogCase> {};

TEST_P(LogLineEventTest, ReadsTheEventOfTheLine) {
  const LogCase& c = GetParam();
  std::optional<LogLineEvent> got = LogLineEventOf(c.line);
  // ASSERT stops the test on a mismatch, so `c.expected` is dereferenced below only when it holds
  // a value.
  ASSERT_EQ(got.has_value(), c.expected.has_value());
  if (!got) return;
  EXPECT_EQ(got->event_id, c.expected->event_id);
  EXPECT_EQ(got->sender, c.expected->sender);
}

// Several lines end in a trailing comma, and the reader still accepts them. Worked example: msg
// "k:plain" has no "|", so the event is "plain" and the sender is the whole msg, "k:plain".
INSTANTIATE_TEST_SUITE_P(
    Lines, LogLineEventTest,
    ::testing::Values(
        // zm_fp: event between the first ":" and the first "|", sender after it.
        LogCase{R"({"data":{"msg":"[info]:zm_fp|abc"}})", LogLineEvent{"zm_fp", "abc"}},
        LogCase{R"({"data":{"msg":"[info]:zm_fp|a|b"},})", LogLineEvent{"zm_fp", "a|b"}},
        // The marker may sit anywhere in the line; msg decides the event.
        LogCase{R"({"x":"[info]:zm_fp|","data":{"msg":"noColon|s"}})",
                LogLineEvent{"noColon", "s"}},
        LogCase{R"({"x":"[info]:zm_fp|","data":{"msg":"a|b:c"}})", LogLineEvent{"c", "b:c"}},
        LogCase{R"({"x":"[info]:zm_fp|","data":{"msg":"k:plain"}})",
                LogLineEvent{"plain", "k:plain"}},
        LogCase{R"({"x":"[info]:zm_fp|","data":{}})", LogLineEvent{"", ""}},
        LogCase{R"({"x":"[info]:zm_fp|","data":{"msg":5}})", LogLineEvent{"", ""}},
        // SC: a JSON object after the first "|" of msg.
        LogCase{R"({"data":{"msg":"[info]:SC|{\"event_id\":\"e1\",\"sender\":\"s1\",}"}})",
                LogLineEvent{"e1", "s1"}},
        LogCase{R"({"data":{"msg":"[info]:SC|{\"sender\":7}"}})", LogLineEvent{"", ""}},
        LogCase{R"({"x":"[info]:SC|","data":{"msg":"{\"event_id\":\"e2\"}"}})",
                LogLineEvent{"e2", ""}},
        LogCase{R"({"data":{"msg":"[info]:SC|not json"}})", std::nullopt},
        LogCase{R"({"data":{"msg":"[info]:SC|[1,2]"}})", std::nullopt},
        // Lines that are not objects, or whose data is not one.
        LogCase{"[info]:zm_fp|abc", std::nullopt}, LogCase{R"(["[info]:zm_fp|abc"])", std::nullopt},
        LogCase{R"({"data":"[info]:zm_fp|abc"})", std::nullopt},
        // No marker: nothing, whatever the line holds.
        LogCase{R"({"data":{"msg":"[info]:other|abc"}})", std::nullopt},
        LogCase{"", std::nullopt}));

// Only the string "type" member of a JSON object counts. A number type, another key, an array or
// plain text all give "", and so does a trailing comma that is not inside an object.
TEST(CoreEventTypeTest, TypeOfJsonObjectsOnly) {
  EXPECT_EQ(CoreEventTypeOf(R"({"type":"joined","x":1,})"), "joined");
  EXPECT_EQ(CoreEventTypeOf(R"({"type":3})"), "");
  EXPECT_EQ(CoreEventTypeOf(R"({"kind":"joined"})"), "");
  EXPECT_EQ(CoreEventTypeOf(R"(["type","joined"])"), "");
  EXPECT_EQ(CoreEventTypeOf("type=joined"), "");
  EXPECT_EQ(CoreEventTypeOf(""), "");
}

}  // namespace
