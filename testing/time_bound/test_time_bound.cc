// Linked into a test program, this bounds the run of each of its tests by
// the seconds in ZUMOVA_TEST_BOUND_S. A test still running at its bound
// ends the program there, naming the test, so a hang shows as that test's
// failure with the output it wrote, not as the silent end of the whole run.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// What the listener and its watching thread share. Never freed: the test
// framework deletes its listeners as the program ends, while the thread may
// still wait on this.
struct WatchState {
  std::mutex lock;
  std::condition_variable changed;
  std::string name;
  Clock::time_point deadline;
  bool running = false;
};

[[noreturn]] void Watch(WatchState* state, std::chrono::seconds bound) {
  std::unique_lock<std::mutex> hold(state->lock);
  for (;;) {
    if (!state->running) {
      state->changed.wait(hold);
    } else if (state->changed.wait_until(hold, state->deadline) == std::cv_status::timeout &&
               state->running && Clock::now() >= state->deadline) {
      std::fprintf(stdout, "\n[  TIMEOUT ] %s still running after its bound of %lld s\n",
                   state->name.c_str(), static_cast<long long>(bound.count()));
      std::fflush(stdout);
      std::fflush(stderr);
      _exit(1);
    }
  }
}

class TestTimeBound : public ::testing::EmptyTestEventListener {
 public:
  explicit TestTimeBound(int seconds) : bound_(seconds) {}

  void OnTestStart(const ::testing::TestInfo& test) override {
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->name = std::string(test.test_suite_name()) + "." + test.name();
    state_->deadline = Clock::now() + bound_;
    state_->running = true;
    // Started with the first test: a run that re-starts itself as a helper
    // program (and runs no test) gets no thread.
    if (!watcher_started_) {
      watcher_started_ = true;
      std::thread(Watch, state_, bound_).detach();
    }
    state_->changed.notify_all();
  }

  void OnTestEnd(const ::testing::TestInfo&) override {
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->running = false;
    state_->changed.notify_all();
  }

 private:
  const std::chrono::seconds bound_;
  WatchState* const state_ = new WatchState();
  bool watcher_started_ = false;
};

// Never freed: the framework owns its listeners until the program ends.
[[maybe_unused]] const bool g_registered = [] {
  const char* text = std::getenv("ZUMOVA_TEST_BOUND_S");
  const int seconds = text ? std::atoi(text) : 0;
  if (seconds <= 0) return false;
  ::testing::UnitTest::GetInstance()->listeners().Append(new TestTimeBound(seconds));
  return true;
}();

}  // namespace
