/*
 * Tests the JSON writer, which appends to a caller's string: escaping of strings, the text form of
 * each property value kind, local-time DateTime text, and key order in objects. One test reads the
 * writer's output back with a strict parser to show that every control byte round-trips. The
 * DateTime cases set the time zone for each block, so the same instant is printed in different
 * local times.
 */
#include "common/util/analytics/json_writer.h"
#include "common/util/analytics/tests/strict_json.h"

#include <gtest/gtest.h>

#include "testing/support/scoped_env.h"

namespace analytics {
namespace {

std::string Quoted(std::string_view text) {
  std::string out;
  AppendJsonString(out, text);
  return out;
}

std::string Value(const PropertyValue& value) {
  std::string out;
  AppendJsonValue(out, value);
  return out;
}

struct EscapeCase {
  std::string input;
  std::string expected;
};

TEST(JsonStringTest, EscapesTheNamedBytesAndEveryOtherControlByte) {
  const EscapeCase cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {std::string("a\0b", 3), "\"a\\u0000b\""},
      {"\x01\x1b\x1f", "\"\\u0001\\u001b\\u001f\""},
      // Slash, DEL and bytes of multi-byte characters are copied unchanged.
      {"/\x7f\xc3\xa9\xe4\xb8\xad", "\"/\x7f\xc3\xa9\xe4\xb8\xad\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Quoted(c.input), c.expected) << "input: " << c.input;
  }
}

// All 32 control bytes plus quote and backslash go into one string, are parsed back strictly
// inside an array, and must come out byte for byte the same.
TEST(JsonStringTest, EveryByteBelowSpaceGivesValidJson) {
  std::string all;
  for (int b = 0; b < 0x20; ++b) all.push_back(static_cast<char>(b));
  all.push_back('"');
  all.push_back('\\');
  const auto parsed = analytics_test::ParseStrictJson("[" + Quoted(all) + "]");
  ASSERT_TRUE(parsed.IsArray() && parsed.Size() == 1);
  EXPECT_EQ(analytics_test::StringOf(parsed[0]), all);
}

// Doubles are printed with six decimals, as in `%f`. The smallest int64 is written as
// `-9223372036854775807 - 1` because the positive literal 9223372036854775808 does not fit in the
// type.
TEST(JsonValueTest, WritesEachKindInItsForm) {
  EXPECT_EQ(Value(1.5), "1.500000");
  EXPECT_EQ(Value(-0.25), "-0.250000");
  EXPECT_EQ(Value(std::int64_t{-9223372036854775807 - 1}), "-9223372036854775808");
  EXPECT_EQ(Value(std::int64_t{42}), "42");
  EXPECT_EQ(Value(std::string("x")), "\"x\"");
  EXPECT_EQ(Value(std::vector<std::string>{}), "[]");
  EXPECT_EQ(Value(std::vector<std::string>{"a", "b\"c"}), "[\"a\",\"b\\\"c\"]");
  EXPECT_EQ(Value(true), "true");
  EXPECT_EQ(Value(false), "false");
}

using testing_support::ScopedTimeZone;

// DateTime holds milliseconds since the epoch and is printed in the current zone. -1 therefore
// gives the last millisecond before the epoch, which shows that negative values round down rather
// than toward zero.
TEST(JsonValueTest, DateTimeIsLocalTimeWithMilliseconds) {
  // 2021-03-04 05:06:07.089 UTC
  const DateTime when{1614834367089};
  {
    ScopedTimeZone utc("UTC0");
    EXPECT_EQ(Value(when), "\"2021-03-04 05:06:07.089\"");
  }
  {
    ScopedTimeZone east("CST-8");  // eight hours ahead of UTC
    EXPECT_EQ(Value(when), "\"2021-03-04 13:06:07.089\"");
  }
  {
    ScopedTimeZone utc("UTC0");
    EXPECT_EQ(Value(DateTime{-1}), "\"1969-12-31 23:59:59.999\"");
  }
}

// Keys are ordered by byte value: `$` (0x24) < `Z` (0x5A) < `_` (0x5F) < `a` < `b` < 0xC3, the
// first byte of the two-byte key.
TEST(JsonObjectTest, MembersFollowByteOrderOfKeys) {
  Properties properties{{"b", std::string("2")},      {"a", std::string("1")},
                        {"_u", std::string("u")},     {"Z", std::string("z")},
                        {"$lib", std::string("cpp")}, {"\xc3\xa9", std::string("e")}};
  std::string out;
  AppendJsonObject(out, properties);
  EXPECT_EQ(out,
            "{\"$lib\":\"cpp\",\"Z\":\"z\",\"_u\":\"u\",\"a\":\"1\",\"b\":\"2\","
            "\"\xc3\xa9\":\"e\"}");
  std::string empty;
  AppendJsonObject(empty, Properties{});
  EXPECT_EQ(empty, "{}");
}

}  // namespace
}  // namespace analytics
