/*
 * Tests Deadline, a point on the steady clock. It checks the Remaining and PollTimeout forms
 * across past, near, far, never and overflowing deadlines, and ordering through std::min. It also
 * covers PollUntil on timeout, on readiness and under interrupting signals, and that the time
 * point suits a condition variable.
 */
#include "platform/deadline.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace platform {
namespace {

TEST(DeadlineTest, ReportsWhatIsLeftInEachForm) {
  // One hour in milliseconds, 3,600,000; a year is 365*24 of these, about 3.15e10, more than
  // INT_MAX (about 2.1e9).
  constexpr int64_t kHour = 3600 * 1000;
  const struct {
    const char* what;
    Deadline deadline;
    bool passed;
    int64_t min_left, max_left;  // Remaining, in ms
    int min_poll, max_poll;  // PollTimeout
  } kCases[] = {
      {"in the past", Deadline::After(std::chrono::milliseconds(-5)), true, 0, 0, 0, 0},
      {"now", Deadline::After(std::chrono::milliseconds(0)), true, 0, 0, 0, 0},
      {"an hour on", Deadline::After(std::chrono::hours(1)), false, kHour - 60000, kHour, 1, kHour},
      // More than poll's int holds: clamped, not wrapped to a negative wait.
      {"a year on", Deadline::After(std::chrono::milliseconds(365 * 24 * kHour)), false,
       364 * 24 * kHour, 365 * 24 * kHour, INT_MAX, INT_MAX},
      {"never", Deadline::Never(), false, INT64_MAX, INT64_MAX, -1, -1},
      {"overflowing", Deadline::After(std::chrono::milliseconds::max()), false, INT64_MAX,
       INT64_MAX, -1, -1},
  };
  // Each case checks bounds rather than exact values because time passes between making the
  // deadline and reading it. An hour allows a minute of slack, and both Never and an overflowing
  // After read as INT64_MAX and poll's -1, a wait without end.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.deadline.Passed(), c.passed);
    EXPECT_GE(c.deadline.Remaining().count(), c.min_left);
    EXPECT_LE(c.deadline.Remaining().count(), c.max_left);
    EXPECT_GE(c.deadline.PollTimeout(), c.min_poll);
    EXPECT_LE(c.deadline.PollTimeout(), c.max_poll);
  }
}

TEST(DeadlineTest, TheNearerOfTwoIsTheSmaller) {
  const Deadline soon = Deadline::After(std::chrono::milliseconds(10));
  const Deadline later = Deadline::After(std::chrono::seconds(60));
  // std::min uses operator<, so a nearer deadline compares smaller and Never compares larger than
  // any finite one.
  EXPECT_EQ(std::min(later, soon), soon);
  EXPECT_EQ(std::min(Deadline::Never(), later), later);
  EXPECT_EQ(std::min(Deadline::Never(), Deadline::Never()), Deadline::Never());
}

TEST(DeadlineTest, ATimedOutPollEndsOnlyOnceTheDeadlineHasPassed) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Waits of 0 to 3 ms, repeated, check that a timed-out PollUntil never returns before Passed()
  // holds.
  for (int round = 0; round < 20; ++round) {
    const Deadline deadline = Deadline::After(std::chrono::milliseconds(round % 4));
    struct pollfd p = {fds[0], POLLIN, 0};
    ASSERT_EQ(PollUntil(&p, 1, deadline), 0);
    EXPECT_TRUE(deadline.Passed()) << "round " << round;
  }
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  struct pollfd p = {fds[0], POLLIN, 0};
  // With a byte waiting, even an endless deadline returns at once with the pipe readable.
  EXPECT_EQ(PollUntil(&p, 1, Deadline::Never()), 1);
  EXPECT_TRUE(p.revents & POLLIN);
  ::close(fds[0]);
  ::close(fds[1]);
}

std::atomic<int> g_signals{0};
void CountSignal(int) { g_signals.fetch_add(1); }

TEST(DeadlineTest, SignalsDoNotEndAPollEarly) {
  struct sigaction action = {};
  action.sa_handler = CountSignal;  // no SA_RESTART: poll fails with EINTR
  struct sigaction old = {};
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &old), 0);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  g_signals = 0;
  std::atomic<bool> done{false};
  // The signals are aimed at this thread, the one blocked in PollUntil, every 2 ms through the 300
  // ms wait, so poll sees many EINTRs.
  const pthread_t waiter = ::pthread_self();
  std::thread sender([&] {
    while (!done) {
      ::pthread_kill(waiter, SIGUSR1);
      ::usleep(2000);
    }
  });
  const Deadline deadline = Deadline::After(std::chrono::milliseconds(300));
  struct pollfd p = {fds[0], POLLIN, 0};
  const int ready = PollUntil(&p, 1, deadline);
  // Read before stopping the sender, so Passed reflects the moment PollUntil returned.
  const bool passed = deadline.Passed();
  done = true;
  sender.join();
  ::sigaction(SIGUSR1, &old, nullptr);
  EXPECT_GT(g_signals.load(), 0);
  EXPECT_EQ(ready, 0);
  EXPECT_TRUE(passed);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(DeadlineTest, AConditionVariableWaitsOnTheSameClock) {
  std::mutex lock;
  std::condition_variable never_notified;
  std::unique_lock<std::mutex> hold(lock);
  const Deadline deadline = Deadline::After(std::chrono::milliseconds(30));
  // On another clock's scale the wait would end at once or not for ages.
  EXPECT_EQ(never_notified.wait_until(hold, deadline.time()), std::cv_status::timeout);
  EXPECT_TRUE(deadline.Passed());
  EXPECT_EQ(Deadline::Never().time(), std::chrono::steady_clock::time_point::max());
}

}  // namespace
}  // namespace platform
