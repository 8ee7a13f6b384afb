#ifndef COMMON_BROWSER_PERIODIC_TIMER_H_
#define COMMON_BROWSER_PERIODIC_TIMER_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "platform/thread_checker.h"

// A thread of its own that calls one function once per period until it is
// stopped, and a time stamp that one thread sets and the timer's thread
// reads. The thread sleeps in 50 ms steps and looks at the stop flag before
// each, so Stop returns within about one step plus a running call.
//
// Start and Stop belong to one owning thread; Stamp, Reset, ElapsedSeconds
// and IsStopped may be called from any thread (the stamp and the stop flag
// are atomic).
class PeriodicTimer {
 public:
  // Milliseconds on a clock that never runs backwards.
  using Clock = std::function<int64_t()>;

  static constexpr int kStepMs = 50;

  // `clock` defaults to platform::MonotonicMs.
  explicit PeriodicTimer(Clock clock = Clock());
  ~PeriodicTimer();
  PeriodicTimer(const PeriodicTimer&) = delete;
  PeriodicTimer& operator=(const PeriodicTimer&) = delete;

  // Replaces the clock (an empty one restores the system's). Only while the
  // timer is stopped.
  void SetClock(Clock clock);

  // Runs `function` on the timer's thread every `period_ms` (rounded down to
  // whole 50 ms steps, at least one). A running timer is stopped first.
  void Start(int period_ms, std::function<void()> function);
  // Stops the thread and waits for it to end. Never call it from `function`.
  void Stop();

  // Sets the stamp to now.
  void Stamp();
  // Unsets the stamp.
  void Reset();
  // Whole seconds since the stamp; 0 while stopped, while no stamp is set
  // and when the clock reads earlier than the stamp.
  int64_t ElapsedSeconds() const;
  bool IsStopped() const { return stopped_.load(); }

 private:
  Clock clock_;
  std::atomic<bool> stopped_{true};
  // Clock time of the stamp; 0 while unset.
  std::atomic<int64_t> stamp_{0};
  std::thread thread_;
  platform::ThreadChecker owner_thread_;  // the constructing thread
};

#endif  // COMMON_BROWSER_PERIODIC_TIMER_H_
