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

class TestTimeBound : public ::testing::EmptyTestEventListener {
 public:
  explicit TestTimeBound(int seconds) : bound_(seconds) {}

  void OnTestStart(const ::testing::TestInfo& test) override {
    std::lock_guard<std::mutex> hold(lock_);
    name_ = std::string(test.test_suite_name()) + "." + test.name();
    deadline_ = Clock::now() + bound_;
    running_ = true;
    // Started with the first test: a run that re-starts itself as a helper
    // program (and runs no test) gets no thread.
    if (!watcher_started_) {
      watcher_started_ = true;
      std::thread([this] { Watch(); }).detach();
    }
    changed_.notify_all();
  }

  void OnTestEnd(const ::testing::TestInfo&) override {
    std::lock_guard<std::mutex> hold(lock_);
    running_ = false;
    changed_.notify_all();
  }

 private:
  using Clock = std::chrono::steady_clock;

  void Watch() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      if (!running_) {
        changed_.wait(hold);
      } else if (changed_.wait_until(hold, deadline_) == std::cv_status::timeout &&
                 running_ && Clock::now() >= deadline_) {
        std::fprintf(stdout, "\n[  TIMEOUT ] %s still running after its bound of %lld s\n",
                     name_.c_str(), static_cast<long long>(bound_.count()));
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(1);
      }
    }
  }

  const std::chrono::seconds bound_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::string name_;
  Clock::time_point deadline_;
  bool running_ = false;
  bool watcher_started_ = false;
};

// The listener lives as long as the program (the watching thread may still
// wait on it while the program ends), so it is never freed.
[[maybe_unused]] const bool g_registered = [] {
  const char* text = std::getenv("ZUMOVA_TEST_BOUND_S");
  const int seconds = text ? std::atoi(text) : 0;
  if (seconds <= 0) return false;
  ::testing::UnitTest::GetInstance()->listeners().Append(new TestTimeBound(seconds));
  return true;
}();

}  // namespace
