/*
 * Checks the process-wide Logger singleton. It covers the level gate set by configure, the layout
 * of each written line, the splitting of multi-line text, and the 1023-unit cut that Log and
 * DebugPrint share. Output is observed through DebugLogCapture. The fixture resets the singleton
 * to an empty name and level 0 after every test, so one test's configuration cannot reach the
 * next.
 */
#include "updater/logger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "testing/support/debug_log_capture.h"
#include "updater/protocol.h"
#include "updater/tests/support/renovix_test_util.h"

namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;
using testing_support::DebugLogCapture;

class LoggerTest : public ::testing::Test {
 protected:
  void TearDown() override { helper::Logger::instance().configure("", 0); }
};

// With an empty name and level 0, Log writes nothing. DebugPrint bypasses the gate and writes its
// fixed prefix with no CRLF at the end.
TEST_F(LoggerTest, SilentUntilConfiguredWhileDebugPrintAlwaysWrites) {
  DebugLogCapture out;
  helper::Logger::instance().configure("", 0);
  helper::Log("f", 1, helper::kLogError, "dropped");
  helper::DebugPrint("delete file %d path:%s errno:%d", 1, "/x", 0);
  EXPECT_THAT(out.Lines(), ElementsAre("ZUMOVA:delete file 1 path:/x errno:0"));
}

TEST_F(LoggerTest, LineCarriesNameTimeLevelFunctionAndSourceLine) {
  DebugLogCapture out;
  helper::Logger::instance().configure("host.bin", helper::kLogVerbose);
  helper::Log("helper::MsgEngine::sendmsg", 42, helper::kLogWarning, "app:%s id:%d", "client", 5);
  ASSERT_EQ(out.Lines().size(), 1u);
  // A line has the form "[name][HH:MM:SS][level]function(line): text" followed by CRLF. The time
  // is matched only by its shape.
  EXPECT_THAT(out.Lines()[0],
              MatchesRegex("\\[host\\.bin\\]\\[[0-9]{2}:[0-9]{2}:[0-9]{2}\\]\\[warning\\]"
                           "helper::MsgEngine::sendmsg\\(42\\): app:client id:5\r\n"));
}

// A line is written only when its level passes the configured minimum. A verbose minimum lets
// verbose through, and an info minimum lets warning through, but an error minimum blocks both
// warning and verbose.
TEST_F(LoggerTest, LevelGate) {
  struct Case {
    int minimum;
    int level;
    bool written;
  } cases[] = {
      {helper::kLogVerbose, helper::kLogVerbose, true},
      {helper::kLogError, helper::kLogVerbose, false},
      {helper::kLogError, helper::kLogWarning, false},
      {helper::kLogError, helper::kLogError, true},
      {helper::kLogInfo, helper::kLogWarning, true},
  };
  for (const Case& c : cases) {
    DebugLogCapture out;
    helper::Logger::instance().configure("p", c.minimum);
    helper::Log("f", 1, c.level, "x");
    EXPECT_EQ(out.Lines().size(), c.written ? 1u : 0u) << c.minimum << " " << c.level;
  }
}

// write emits one line per '\n'-separated piece, each ending in CRLF, and drops any text from a
// '\r' onward within a piece. Empty pieces still produce a line, a final piece without a newline
// is still written, and empty text writes nothing.
TEST_F(LoggerTest, OneLinePerTextLineCutAtCarriageReturn) {
  struct Case {
    const char* text;
    std::vector<std::string> tails;
  } cases[] = {
      {"one\ntwo\n", {"one\r\n", "two\r\n"}}, {"a\r\n", {"a\r\n"}},
      {"a\rhidden\nb", {"a\r\n", "b\r\n"}},   {"", {}},
      {"\n\nx", {"\r\n", "\r\n", "x\r\n"}},
  };
  helper::Logger::instance().configure("p", helper::kLogVerbose);
  for (const Case& c : cases) {
    DebugLogCapture out;
    helper::Logger::instance().write("f", 7, helper::kLogInfo, c.text);
    std::vector<std::string> tails;
    // Keeps only the text that follows the "): " ending the header.
    for (const std::string& line : out.Lines()) tails.push_back(line.substr(line.find("): ") + 3));
    EXPECT_EQ(tails, c.tails) << c.text;
  }
}

// Both paths cut formatted text to 1023 units. 2000 ASCII characters count one unit each, so 1023
// of them survive.
TEST_F(LoggerTest, FormattedTextIsCutTo1023Utf16Units) {
  helper::Logger::instance().configure("p", helper::kLogVerbose);
  DebugLogCapture out;
  helper::Log("f", 1, helper::kLogVerbose, "%s", std::string(2000, 'x').c_str());
  helper::DebugPrint("%s", std::string(2000, 'y').c_str());
  ASSERT_EQ(out.Lines().size(), 2u);
  EXPECT_EQ(out.Lines()[0].substr(out.Lines()[0].find("): ") + 3), std::string(1023, 'x') + "\r\n");
  EXPECT_EQ(out.Lines()[1], "ZUMOVA:" + std::string(1023, 'y'));
}

// A character that would straddle the limit is dropped whole. 'a' plus a two-unit character at
// limit 2 keeps only "a", while limit 3 keeps both.
TEST(CutToUtf16Units, CountsUnitsAndNeverSplitsACharacter) {
  const std::string e_acute = "\xC3\xA9";  // one unit
  const std::string emoji = "\xF0\x9F\x98\x80";  // two units
  EXPECT_EQ(helper::CutToUtf16Units("abc", 2), "ab");
  EXPECT_EQ(helper::CutToUtf16Units(e_acute + e_acute + e_acute, 2), e_acute + e_acute);
  EXPECT_EQ(helper::CutToUtf16Units("a" + emoji, 2), "a");
  EXPECT_EQ(helper::CutToUtf16Units("a" + emoji, 3), "a" + emoji);
}

}  // namespace
