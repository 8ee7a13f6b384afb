/*
 * Tests three things, each probing from a freshly started and joined std::thread: ThreadChecker
 * binding, detaching and rebinding; the debug-build death message of DCHECK_ON_BOUND_THREAD; and
 * OnMainThread.
 */
#include "platform/thread_checker.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

bool AskFromAnotherThread(const platform::ThreadChecker& checker) {
  // It starts true, so the caller's EXPECT_FALSE passes only if the other thread really answered
  // false.
  bool answer = true;
  std::thread([&] { answer = checker.CalledOnBoundThread(); }).join();
  return answer;
}

TEST(ThreadChecker, AnswersForTheThreadItIsBoundTo) {
  platform::ThreadChecker checker;
  EXPECT_TRUE(checker.CalledOnBoundThread());
  EXPECT_FALSE(AskFromAnotherThread(checker));

  // Detached, the next thread that asks owns it from then on.
  checker.Detach();
  std::thread([&] { EXPECT_TRUE(checker.CalledOnBoundThread()); }).join();
  // The joined thread took the binding, so the thread that constructed the checker is refused from
  // now on.
  EXPECT_FALSE(checker.CalledOnBoundThread());
}

struct LoopState {
  platform::ThreadChecker loop_thread;
  int ticks = 0;
};

void Tick(LoopState& state) {
  DCHECK_ON_BOUND_THREAD(state.loop_thread);
  ++state.ticks;
}

TEST(ThreadChecker, CheckStopsADebugBuildNamingTheFunction) {
  // Threadsafe style re-runs the test binary for the death check instead of forking a process that
  // already started threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  LoopState state;
  Tick(state);
  EXPECT_EQ(state.ticks, 1);
  EXPECT_DEBUG_DEATH(std::thread([&] { Tick(state); }).join(),
                     "Check failed: state\\.loop_thread\\.CalledOnBoundThread\\(\\)\\. Tick called "
                     "off its thread");
}

TEST(ThreadChecker, MainThreadIsTheProcessFirstThread) {
  EXPECT_TRUE(platform::OnMainThread());
  bool other = true;
  std::thread([&] { other = platform::OnMainThread(); }).join();
  EXPECT_FALSE(other);
}

}  // namespace
