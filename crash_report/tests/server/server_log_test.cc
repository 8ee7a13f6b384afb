/*
 * Checks that server_log prefixes each line with "Update:" and cuts the formatted text to 1023
 * UTF-16 code units without splitting a character, for ASCII, two-byte and four-byte UTF-8 input.
 */
#include "crash_report/server_log.h"

#include <gtest/gtest.h>

#include "testing/support/debug_log_capture.h"

namespace {

TEST(ServerLogTest, LinesArePrefixedAndCutTo1023Utf16Units) {
  testing_support::DebugLogCapture log;
  server_log("clients: %d\n", 3);
  server_log("%s", std::string(2000, 'a').c_str());
  std::string accented;
  for (int i = 0; i < 1500; ++i) accented += "\xC3\xA9";  // U+00E9: one unit
  server_log("%s", accented.c_str());
  std::string emoji;
  for (int i = 0; i < 600; ++i) emoji += "\xF0\x9F\x98\x80";  // U+1F600: two units
  server_log("%s", emoji.c_str());

  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Update:clients: 3\n");
  // 2000 ASCII characters are cut to 1023, the same count in bytes and units.
  EXPECT_EQ(lines[1], "Update:" + std::string(1023, 'a'));
  // Each é is one unit in two bytes, so 1023 units are 2046 bytes.
  EXPECT_EQ(lines[2], "Update:" + accented.substr(0, 1023 * 2));
  // 511 pairs: the 512th would need units 1023 and 1024.
  EXPECT_EQ(lines[3], "Update:" + emoji.substr(0, 511 * 4));
}

}  // namespace
