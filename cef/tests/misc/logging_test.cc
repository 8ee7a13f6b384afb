/*
 * Checks the cef_logging macros and sinks. The tests cover the layout of a log line, and the
 * minimum level below which a line is not even built. They also cover DCHECK in release and debug
 * builds, log files that append and refuse links and FIFOs, and the deaths caused by CHECK and
 * LOG(FATAL). In each test, CapturedLog installs a sink that collects lines, then restores the
 * previous sink and the INFO minimum, so later tests start from the defaults.
 */
#include "include/base/cef_logging.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "testing/support/temp_folder.h"

namespace {

class CapturedLog : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = cef_logging::SetLogSink([this](std::string_view l) { lines_.emplace_back(l); });
  }
  void TearDown() override {
    cef_logging::SetLogSink(previous_);
    cef_logging::SetMinLogLevel(cef_logging::LOG_INFO);
  }

  std::vector<std::string> lines_;
  cef_logging::LogSink previous_;
};

// Shows whether a logged or DCHECKed expression was evaluated at all; tests reset it to 0 before
// use.
int g_evaluations = 0;
int Counted() {
  ++g_evaluations;
  return g_evaluations;
}

}  // namespace

// Defined in dcheck_*_test.cc, each built with or without NDEBUG.
int RunReleaseDcheck(int (*condition)());
int RunDebugDcheck(int (*condition)());

TEST_F(CapturedLog, LineCarriesProcessThreadTimeSeverityAndSource) {
  LOG(INFO) << "hello " << 5;
  LOG(ERROR) << "bad";
  ASSERT_EQ(lines_.size(), 2u);
  // The expected layout is [pid:tid:four digits/six digits.six digits:LEVEL:file(line)], then the
  // message and a newline. Only the base name of the source file appears.
  std::regex shape(R"(\[\d+:\d+:\d{4}/\d{6}\.\d{6}:INFO:logging_test\.cc\(\d+\)\] hello 5\n)");
  EXPECT_TRUE(std::regex_match(lines_[0], shape)) << lines_[0];
  EXPECT_NE(lines_[1].find(":ERROR:logging_test.cc("), std::string::npos);
  EXPECT_EQ(cef_get_min_log_level(), cef_logging::LOG_INFO);
}

TEST_F(CapturedLog, LinesBelowTheMinimumAreNeitherWrittenNorBuilt) {
  cef_logging::SetMinLogLevel(cef_logging::LOG_WARNING);
  g_evaluations = 0;
  // Below the WARNING minimum the streamed expression is never evaluated. Only the WARNING line
  // runs Counted, so the count ends at 1.
  LOG(INFO) << Counted();
  LOG(WARNING) << Counted();
  EXPECT_EQ(g_evaluations, 1);
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_NE(lines_[0].find("WARNING"), std::string::npos);
}

TEST_F(CapturedLog, DcheckIsSkippedWithNdebugAndFatalWithout) {
  g_evaluations = 0;
  // Under NDEBUG the condition is not evaluated, so Counted never runs and NOTREACHED logs
  // nothing.
  RunReleaseDcheck([] { return Counted() * 0; });
  EXPECT_EQ(g_evaluations, 0);
  EXPECT_TRUE(lines_.empty());

  // A debug build stops at the first failed debug assertion.
  EXPECT_DEATH(
      {
        cef_logging::SetLogSink(nullptr);  // the dying child writes to stderr
        RunDebugDcheck([] { return 0; });
      },
      "Check failed: condition\\(\\) != 0\\.");
}

TEST(CefLogging, LogFileAppendsAndBadPathKeepsTheSink) {
  std::string path = ::testing::TempDir() + "cef_logging_test_debug.log";
  // The old file is removed first, so the file's text comes only from this test.
  std::remove(path.c_str());
  ASSERT_TRUE(cef_logging::SetLogFile(path));
  LOG(INFO) << "first";
  // Setting the same path again appends to it, so "first" must still be there.
  ASSERT_TRUE(cef_logging::SetLogFile(path));
  LOG(INFO) << "second";
  // A path that cannot be opened makes the call fail but keeps the current file, so "third" still
  // goes into it.
  EXPECT_FALSE(cef_logging::SetLogFile("/nonexistent-dir/x/debug.log"));
  LOG(INFO) << "third";
  // Switches back to the default sink, which writes to stderr as the death test above shows,
  // before the file is read and removed.
  cef_logging::SetLogSink(nullptr);
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("] first\n"), std::string::npos);
  EXPECT_NE(text.find("] second\n"), std::string::npos);
  EXPECT_NE(text.find("] third\n"), std::string::npos);
  std::remove(path.c_str());
}

// Every process appends to the log file: a link in its place is not
// followed (its target gets no line) and a FIFO does not block the process;
// the lines keep going where they went.
TEST_F(CapturedLog, ALinkOrFifoAsTheLogFileIsRefused) {
  testing_support::TempFolder temp;
  const std::string folder = temp.path();
  const std::string target = folder + "/elsewhere";
  const std::string path = folder + "/debug.log";
  std::ofstream(target) << "keep";
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
  // A symlink in place of the log file is refused. The target's contents are checked below and
  // must still be "keep".
  EXPECT_FALSE(cef_logging::SetLogFile(path));
  ASSERT_EQ(::unlink(path.c_str()), 0);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  // A FIFO is refused too, and the process does not block while opening it.
  EXPECT_FALSE(cef_logging::SetLogFile(path));
  LOG(INFO) << "still here";

  // After both refusals the capturing sink is still in place, so the line arrives there.
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_NE(lines_[0].find("] still here\n"), std::string::npos);
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
}

TEST(CefLoggingDeathTest, CheckAndFatalAbortWithTheCondition) {
  int hwnd_ = 0;
  // hwnd_ is 0, so the CHECK fails. The message quotes the condition exactly as written.
  EXPECT_DEATH(CHECK(hwnd_), ":FATAL:logging_test\\.cc\\([0-9]+\\)\\] Check failed: hwnd_\\.\n");
  EXPECT_DEATH(LOG(FATAL) << "gone", "FATAL.*gone");
  CHECK(hwnd_ == 0) << "a passing check writes nothing";
}
