#include "testing/support/wait_until.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/deadline.h"

namespace {

using platform::Deadline;
using platform::MonotonicMs;
using testing_support::PumpUntil;
using testing_support::WaitUntil;

constexpr std::chrono::milliseconds kLongInterval{60000};

TEST(WaitUntilTest, EndsAsSoonAsAnotherThreadMeetsTheCondition) {
  std::atomic<bool> met{false};
  std::thread other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    met = true;
  });
  const int64_t start = MonotonicMs();
  EXPECT_TRUE(WaitUntil([&] { return met.load(); }, std::chrono::seconds(60)));
  other.join();
  EXPECT_LT(MonotonicMs() - start, 30000);
}

// A condition never met ends the wait at its bound, not before, and is
// asked once more after it: one met during the last pause counts.
TEST(WaitUntilTest, UnmetConditionEndsAtTheBoundAfterALastLook) {
  constexpr std::chrono::milliseconds kBound{60};
  // No later than the wait's own deadline, which starts with the call.
  const Deadline deadline = Deadline::After(kBound);
  int looks = 0;
  bool looked_after_deadline = false;
  EXPECT_FALSE(WaitUntil(
      [&] {
        ++looks;
        looked_after_deadline = deadline.Passed();
        return false;
      },
      kBound));
  EXPECT_TRUE(deadline.Passed());
  EXPECT_TRUE(looked_after_deadline);
  EXPECT_GT(looks, 2);
}

// Callbacks of the main context run during the wait and end its pause at
// once, however long the interval.
TEST(WaitUntilTest, PumpUntilRunsTheMainContextAndLooksAfterEachCallback) {
  bool fired = false;
  g_timeout_add(
      20,
      [](gpointer data) {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
      },
      &fired);
  const int64_t start = MonotonicMs();
  EXPECT_TRUE(PumpUntil([&] { return fired; }, std::chrono::seconds(60), kLongInterval));
  EXPECT_LT(MonotonicMs() - start, 30000);

  EXPECT_FALSE(PumpUntil([] { return false; }, std::chrono::milliseconds(30)));
}

}  // namespace
