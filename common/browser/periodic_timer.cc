/*
 * Runs a function on a worker thread once per period, and separately keeps a clock stamp from
 * which elapsed seconds are measured. Start replaces any running worker. The worker sleeps in
 * kStepMs slices and checks stopped_ between them, so Stop, which sets the flag and joins, returns
 * after the current slice or the running function. Stamp and Reset write stamp_, which
 * ElapsedSeconds reads against the clock.
 */
#include "common/browser/periodic_timer.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/deadline.h"
#include "platform/thread_checker.h"

PeriodicTimer::PeriodicTimer(Clock clock) { SetClock(std::move(clock)); }

PeriodicTimer::~PeriodicTimer() { Stop(); }

void PeriodicTimer::SetClock(Clock clock) {
  DCHECK_ON_BOUND_THREAD(owner_thread_);
  clock_ = clock ? std::move(clock) : Clock(platform::MonotonicMs);
}

void PeriodicTimer::Start(int period_ms, std::function<void()> function) {
  DCHECK_ON_BOUND_THREAD(owner_thread_);
  Stop();
  stopped_ = false;
  // The period is rounded down to whole steps, with at least one, so a period shorter than a step
  // still waits one step.
  const int steps = std::max(period_ms / kStepMs, 1);
  thread_ = std::thread([this, steps, function = std::move(function)] {
    while (!stopped_) {
      for (int i = 0; i < steps; ++i) {
        if (stopped_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
      }
      if (stopped_) return;
      function();
    }
  });
}

void PeriodicTimer::Stop() {
  DCHECK_ON_BOUND_THREAD(owner_thread_);
  stopped_ = true;
  // A Stop called from within the running function skips the join, since a thread cannot join
  // itself.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void PeriodicTimer::Stamp() {
  // 0 means "unset", so a clock that reads 0 stamps 1.
  stamp_ = std::max<int64_t>(clock_(), 1);
}

void PeriodicTimer::Reset() { stamp_ = 0; }

int64_t PeriodicTimer::ElapsedSeconds() const {
  const int64_t stamp = stamp_.load();
  if (stopped_ || stamp == 0) return 0;
  const int64_t now = clock_();
  // Milliseconds are cut down to whole seconds, so 2999 ms gives 2; a clock that reads earlier
  // than the stamp gives 0.
  return now > stamp ? (now - stamp) / 1000 : 0;
}
