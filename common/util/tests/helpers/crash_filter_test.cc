/*
 * Checks that the silent crash filter turns each listed fatal signal, and an uncaught exception,
 * into an exit with code 128 plus the signal number and nothing written.
 */
#include <signal.h>

#include <stdexcept>

#include <gtest/gtest.h>

#include "common/util/crash_filter.h"

namespace {

void CrashWith(int sig) {
  InstallSilentCrashFilter();
  ::raise(sig);
}

TEST(CrashFilterDeathTest, FatalSignalsEndTheProcessSilently) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
    EXPECT_EXIT(CrashWith(sig), ::testing::ExitedWithCode(128 + sig), "^$") << sig;
  }
}

TEST(CrashFilterDeathTest, AnUncaughtExceptionEndsTheProcessSilently) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(
      {
        InstallSilentCrashFilter();
        std::terminate();
      },
      ::testing::ExitedWithCode(128 + SIGABRT), "^$");
}

}  // namespace
