/*
 * Tests PeriodicTimer in two ways. An injected millisecond clock checks its elapsed-seconds stamp.
 * The real clock checks its repeating callback, which runs off the caller's thread, stops for good
 * on Stop and is replaced by a second Start.
 */
#include "common/browser/periodic_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "testing/support/wait_until.h"

namespace {

using testing_support::WaitUntil;

TEST(PeriodicTimerTest, ElapsedWholeSecondsSinceTheStamp) {
  std::atomic<int64_t> now{0};
  PeriodicTimer timer([&now] { return now.load(); });
  timer.Start(PeriodicTimer::kStepMs * 1000, [] {});
  struct Case {
    int64_t at;
    int64_t elapsed;
  };
  // Stamped at 0 on this clock (kept as 1: 0 means "unset").
  const Case cases[] = {{0, 0}, {999, 0}, {1001, 1}, {5999, 5}, {6001, 6}, {86400001, 86400}};
  timer.Stamp();
  for (const Case& c : cases) {
    now = c.at;
    EXPECT_EQ(timer.ElapsedSeconds(), c.elapsed) << c.at;
  }
  // A clock reading before the stamp counts nothing.
  now = 50000;
  timer.Stamp();
  now = 40000;
  EXPECT_EQ(timer.ElapsedSeconds(), 0);

  now = 50000;
  timer.Reset();
  now = 90000;
  EXPECT_EQ(timer.ElapsedSeconds(), 0);

  timer.Stamp();
  now = 200000;
  timer.Stop();
  EXPECT_TRUE(timer.IsStopped());
  EXPECT_EQ(timer.ElapsedSeconds(), 0);
}

TEST(PeriodicTimerTest, CallsUntilStoppedAndNeverAfter) {
  std::atomic<int> calls{0};
  // Starts true and is cleared if any call runs on the test's own thread.
  std::atomic<bool> on_timer_thread{true};
  const std::thread::id owner = std::this_thread::get_id();
  PeriodicTimer timer;
  EXPECT_TRUE(timer.IsStopped());
  // Shorter than one step: one step per period.
  timer.Start(1, [&] {
    if (std::this_thread::get_id() == owner) on_timer_thread = false;
    ++calls;
  });
  EXPECT_FALSE(timer.IsStopped());
  ASSERT_TRUE(WaitUntil([&] { return calls >= 3; }, std::chrono::seconds(30)));
  timer.Stop();
  const int at_stop = calls;
  // Gives any leftover call three steps to show up before the count is compared.
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * PeriodicTimer::kStepMs));
  EXPECT_EQ(calls, at_stop);
  EXPECT_TRUE(on_timer_thread);

  // A restarted timer runs again; starting a running one replaces it.
  timer.Start(PeriodicTimer::kStepMs, [&] { ++calls; });
  timer.Start(PeriodicTimer::kStepMs, [&] { ++calls; });
  EXPECT_TRUE(WaitUntil([&] { return calls >= at_stop + 2; }, std::chrono::seconds(30)));
}

}  // namespace
