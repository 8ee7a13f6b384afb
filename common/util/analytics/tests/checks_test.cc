/*
 * Tests the checks run before an event is reported: the length and emptiness limits on ids, the
 * variable-name rule for event names and property keys, and the type rules for `$time` and
 * `$project`. Each case runs the check with standard error captured and compares both the result
 * and the exact text written. A passing case must write nothing.
 */
#include "common/util/analytics/checks.h"

#include <gtest/gtest.h>

namespace analytics {
namespace {

// One table row: `name` is the label that appears in the message, and an empty `message` means the
// check must print nothing.
struct CheckCase {
  const char* what;
  std::string name;  // reported name
  std::string value;
  bool passes;
  std::string message;  // exact standard-error text
};

// The limit is 255 bytes inclusive, so 255 passes and 256 fails; an empty id fails with its own
// message, which names whichever id was checked.
TEST(CheckIdTest, RefusesEmptyAndOverlongIds) {
  const CheckCase cases[] = {
      {"one byte", kDistinctIdName, "m", true, ""},
      {"255 bytes", kDistinctIdName, std::string(255, 'a'), true, ""},
      {"256 bytes", kDistinctIdName, std::string(256, 'a'), false,
       "The Distinct ID is too long, max length is 255.\n"},
      {"empty", kDistinctIdName, "", false, "The Distinct ID is empty.\n"},
      {"empty original", kOriginalIdName, "", false, "The Original ID is empty.\n"},
  };
  // Capture starts fresh for each case, so each message is matched on its own and not mixed with
  // the previous case's output.
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    const bool passed = CheckId(c.name, c.value);
    EXPECT_EQ(passed, c.passes) << c.what;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.what;
  }
}

// A name must start with a letter, `_` or `$` and continue with ASCII letters, digits, `_` or `$`;
// blanks, hyphens, a leading digit and non-ASCII bytes all fail. These messages are compared with
// no trailing newline.
TEST(CheckNameTest, AcceptsVariableNamesOfAtMost100Bytes) {
  const std::string too_long = "The Event Name is empty or too long, max length is 100";
  const std::string invalid = "The Property Key need to be a valid variable name.";
  const CheckCase cases[] = {
      {"100 bytes", kEventNameName, std::string(100, 'e'), true, ""},
      {"101 bytes", kEventNameName, std::string(101, 'e'), false, too_long},
      {"empty", kEventNameName, "", false, too_long},
      {"dollar first", kPropertyKeyName, "$os_version", true, ""},
      {"underscore first, digits later", kPropertyKeyName, "_a1$Z9", true, ""},
      {"blank inside", kPropertyKeyName, "student id", false, invalid},
      {"digit first", kPropertyKeyName, "1st", false, invalid},
      {"hyphen", kPropertyKeyName, "a-b", false, invalid},
      {"non-ASCII letter", kPropertyKeyName, "caf\xc3\xa9", false, invalid},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    const bool passed = CheckName(c.name, c.value);
    EXPECT_EQ(passed, c.passes) << c.what;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.what;
  }
}

// Properties hold typed values, so `$time` must be a DateTime and `$project` a string; any other
// key needs only a valid name, and the message reports the first rule broken.
TEST(CheckPropertiesTest, ChecksKeysAndTheTypesOfTimeAndProject) {
  struct Case {
    const char* what;
    Properties properties;
    bool passes;
    std::string message;
  };
  const Case cases[] = {
      {"strings", {{"sender", std::string("")}, {"event_id", std::string("x")}}, true, ""},
      {"typed time and project",
       {{"$time", DateTime{5}}, {"$project", std::string("p")}},
       true,
       ""},
      {"blank in a key",
       {{"ok", std::string("")}, {"bad key", std::string("")}},
       false,
       "The Property Key need to be a valid variable name."},
      {"time as text",
       {{"$time", std::string("2021-01-01")}},
       false,
       "The property '$time' should be DateTime type."},
      {"project as integer",
       {{"$project", std::int64_t{3}}},
       false,
       "The property '$project' should be String type."},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    const bool passed = CheckProperties(c.properties);
    EXPECT_EQ(passed, c.passes) << c.what;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.what;
  }
}

}  // namespace
}  // namespace analytics
