#ifndef CRASH_REPORT_MANUAL_RESET_EVENT_H_
#define CRASH_REPORT_MANUAL_RESET_EVENT_H_

#include <chrono>
#include <condition_variable>
#include <mutex>

// An event that stays set once set: every waiter, present or later, wakes.
class ManualResetEvent {
 public:
  void Set();
  bool IsSet() const;
  // True when the event was set within `timeout`.
  bool WaitFor(std::chrono::milliseconds timeout);

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool set_ = false;
};

#endif  // CRASH_REPORT_MANUAL_RESET_EVENT_H_
