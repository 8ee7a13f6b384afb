/*
 * Tests the wide and narrow text conversions (UTF-8 round trips, stopping at a zero character, GBK
 * input, characters the code page cannot hold) and checks that both debug-log entry points write
 * one prefixed line, cut to a fixed length.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/util/debug_log.h"
#include "common/util/text_convert.h"
#include "testing/support/debug_log_capture.h"

namespace {

TEST(TextConvertTest, Utf8RoundTripKeepsCharactersOutsideTheBasicPlane) {
  const std::wstring wide = L"a\u4e2d\U0001F600z";
  // 65001 is the UTF-8 code page. U+1F600 lies outside the basic plane and takes four UTF-8 bytes.
  const std::string utf8 = WideToMultiByte(wide, 65001);
  EXPECT_EQ(utf8, "a\xE4\xB8\xAD\xF0\x9F\x98\x80z");
  EXPECT_EQ(MultiByteToWide(utf8, 65001), wide);
}

TEST(TextConvertTest, ConversionsStopAtTheFirstZeroCharacter) {
  EXPECT_EQ(WideToMultiByte(std::wstring(L"ab\0cd", 5)), "ab");
  EXPECT_EQ(MultiByteToWide(std::string("ab\0cd", 5)), L"ab");
  EXPECT_EQ(WideToMultiByte(L""), "");
  EXPECT_EQ(AnsiToWide(""), L"");
}

TEST(TextConvertTest, AnsiToWideReadsGbk) {
  EXPECT_EQ(AnsiToWide("\xD6\xD0\xCE\xC4 ok"), L"\u4e2d\u6587 ok");
  // A lead byte without its trail byte does not stop the conversion.
  EXPECT_EQ(AnsiToWide("a\xD6"), L"a\uFFFD");
}

TEST(TextConvertTest, CharactersTheCodePageCannotHoldBecomeQuestionMarks) {
  // The character outside the basic plane cannot be held in code page 936 and turns into a single
  // '?'.
  EXPECT_EQ(WideToMultiByte(L"\u4e2d\U0001F600", 936), "\xD6\xD0?");
}

TEST(TextConvertTest, WideToAnsiGivesUtf8FileNames) {
  EXPECT_EQ(WideToAnsi(L"\u00e9t\u00e9"), "\xC3\xA9t\xC3\xA9");
}

class DebugLogTest : public ::testing::Test {
 protected:
  // Captures the lines the logger writes during each test.
  testing_support::DebugLogCapture log_;
};

TEST_F(DebugLogTest, LongOutputIsCutTo1018CharactersAfterThePrefix) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text.push_back(static_cast<char>('a' + i % 26));
  DebugLog("%s", text.c_str());
  ASSERT_EQ(log_.Lines().size(), 1u);
  // 1023 is the 5-character prefix "zcef " plus the first 1018 of the 2000 characters.
  EXPECT_EQ(log_.Lines()[0].size(), 1023u);
  EXPECT_EQ(log_.Lines()[0], "zcef " + text.substr(0, 1018));
}

TEST_F(DebugLogTest, BothEntryPointsWriteThePrefixedLineWithoutLineEnd) {
  LogFormat("version error: %s", "1.2");
  DebugLog("%d-%s", 7, "x");
  ASSERT_EQ(log_.Lines().size(), 2u);
  EXPECT_EQ(log_.Lines()[0], "zcef version error: 1.2");
  EXPECT_EQ(log_.Lines()[1], "zcef 7-x");
}

}  // namespace
