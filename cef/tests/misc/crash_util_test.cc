/*
 * Checks CefSetCrashKeyValue. Setting a key replaces its value, and an empty value removes the
 * key. A value that is too long is cut at a character boundary, and writers on several threads
 * using different keys lose no writes. cef_crash_util reads back the stored keys, and a log sink
 * captures the line written by each call.
 */
#include "include/cef_crash_util.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "include/base/cef_logging.h"

TEST(CefSetCrashKeyValue, SetsReplacesAndClearsKeysWithALogLine) {
  std::vector<std::string> lines;
  // Each of the three calls logs one line, including the call that clears the key. The old sink is
  // put back before the asserts run.
  auto previous = cef_logging::SetLogSink([&](std::string_view l) { lines.emplace_back(l); });
  CefSetCrashKeyValue("studentId", "42");
  CefSetCrashKeyValue("studentId", "43");
  EXPECT_EQ(cef_crash_util::GetCrashKeyValue("studentId"), "43");
  CefSetCrashKeyValue("studentId", "");
  EXPECT_EQ(cef_crash_util::GetCrashKeys().count("studentId"), 0u);
  cef_logging::SetLogSink(previous);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[1].find("Crash key studentId=43"), std::string::npos);
}

TEST(CefSetCrashKeyValue, CutsLongValuesAtACharacterBoundary) {
  // 1023 ASCII bytes then a two-byte character straddling the limit.
  std::string value(1023, 'a');
  value += "\xC3\xA9tail";
  CefSetCrashKeyValue("machineId", value);
  // The two-byte character would cross the limit, so it is dropped along with the tail rather than
  // split. That leaves exactly the 1023 ASCII bytes.
  EXPECT_EQ(cef_crash_util::GetCrashKeyValue("machineId"), std::string(1023, 'a'));
  // Clearing the key stops the global key table from carrying it into other tests.
  CefSetCrashKeyValue("machineId", "");
}

TEST(CefSetCrashKeyValue, ManyThreadsSetDistinctKeys) {
  auto sink = cef_logging::SetLogSink([](std::string_view) {});
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) CefSetCrashKeyValue("k" + std::to_string(t), std::to_string(i));
    });
  }
  for (auto& th : threads) th.join();
  cef_logging::SetLogSink(sink);
  for (int t = 0; t < 8; ++t) {
    // Each thread writes its own key 200 times in order, so the value that stays must be the last
    // one, 199.
    EXPECT_EQ(cef_crash_util::GetCrashKeyValue("k" + std::to_string(t)), "199");
    CefSetCrashKeyValue("k" + std::to_string(t), "");
  }
}
