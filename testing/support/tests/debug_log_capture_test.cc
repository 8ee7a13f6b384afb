/*
 * Tests DebugLogCapture against the platform debug sink. Nested captures each take output while
 * alive and hand the sink back in order. The line queries treat whole lines, prefixes and
 * substrings differently.
 */
#include "testing/support/debug_log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/debug_output.h"

namespace {

using testing_support::DebugLogCapture;
using Lines = std::vector<std::string>;

TEST(DebugLogCaptureTest, AnInnerCaptureHandsTheSinkBackToTheOuterOne) {
  Lines before;
  // A plain sink installed first shows that the outer capture restores it on leaving.
  platform::DebugSink previous =
      platform::SetDebugSink([&before](std::string_view text) { before.emplace_back(text); });
  {
    DebugLogCapture outer;
    platform::WriteDebugOutput("to outer");
    {
      DebugLogCapture inner;
      platform::WriteDebugOutput("to inner");
      EXPECT_EQ(inner.Lines(), Lines{"to inner"});
    }
    platform::WriteDebugOutput("to outer again");
    EXPECT_EQ(outer.Lines(), (Lines{"to outer", "to outer again"}));
  }
  platform::WriteDebugOutput("to the sink before");
  platform::SetDebugSink(std::move(previous));
  EXPECT_EQ(before, Lines{"to the sink before"});
}

// Whole lines, beginnings and parts are three different questions.
TEST(DebugLogCaptureTest, LinesMatchWholeByPrefixOrByPart) {
  DebugLogCapture log;
  for (const char* line : {"zcef upload 1", "zcef upload 2", "zcef upload", "other zcef"}) {
    platform::WriteDebugOutput(line);
  }
  EXPECT_TRUE(log.Contains("zcef upload"));
  // Contains matches a whole line, so "zcef" alone matches none of the four.
  EXPECT_FALSE(log.Contains("zcef"));
  EXPECT_TRUE(log.ContainsPart("upload 2"));
  EXPECT_FALSE(log.ContainsPart("upload 3"));
  EXPECT_EQ(log.Count("zcef upload 1"), 1u);
  // Three lines start with "zcef"; "other zcef" only contains it.
  EXPECT_EQ(log.CountPrefix("zcef"), 3u);
  EXPECT_EQ(log.CountPrefix("zcef upload "), 2u);

  // Take hands back all four lines and empties the capture, which keeps collecting afterward.
  EXPECT_EQ(log.Take().size(), 4u);
  EXPECT_TRUE(log.Lines().empty());
  platform::WriteDebugOutput("after");
  EXPECT_EQ(log.Lines(), Lines{"after"});
}

}  // namespace
