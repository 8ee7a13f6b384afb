/*
 * Starts a thread that sleeps on the condition variable until each due time and runs the tick with
 * the lock released. The destructor sets stopping_ under the lock, wakes the thread and joins it.
 */
#include "crash_report/timer_queue_timer.h"

TimerQueueTimer::TimerQueueTimer(std::chrono::milliseconds due, std::chrono::milliseconds period,
                                 std::function<void()> tick)
    : tick_(std::move(tick)) {
  thread_ = std::thread([this, due, period] { Run(due, period); });
}

TimerQueueTimer::~TimerQueueTimer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void TimerQueueTimer::Run(std::chrono::milliseconds due, std::chrono::milliseconds period) {
  auto next = std::chrono::steady_clock::now() + due;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (cv_.wait_until(lock, next, [this] { return stopping_; })) return;
    lock.unlock();
    tick_();
    lock.lock();
    // next advances from the previous due time, not from now, so ticks do not drift; a tick longer
    // than period makes the next wait already past, so the next tick runs at once.
    next += period;
  }
}
