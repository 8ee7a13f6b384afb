#ifndef CRASH_REPORT_TIMER_QUEUE_TIMER_H_
#define CRASH_REPORT_TIMER_QUEUE_TIMER_H_

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Runs `tick` on a thread of its own, first after `due`, then every
// `period`. Destruction waits for a running tick to finish; no tick starts
// after it.
class TimerQueueTimer {
 public:
  TimerQueueTimer(std::chrono::milliseconds due, std::chrono::milliseconds period,
                  std::function<void()> tick);
  ~TimerQueueTimer();

  TimerQueueTimer(const TimerQueueTimer&) = delete;
  TimerQueueTimer& operator=(const TimerQueueTimer&) = delete;

 private:
  void Run(std::chrono::milliseconds due, std::chrono::milliseconds period);

  std::function<void()> tick_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::thread thread_;
};

#endif  // CRASH_REPORT_TIMER_QUEUE_TIMER_H_
