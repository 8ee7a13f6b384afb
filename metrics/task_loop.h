#ifndef METRICS_TASK_LOOP_H_
#define METRICS_TASK_LOOP_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "common/util/qoecomm_event_loop.h"

namespace qoe {

// A new one-worker loop owned by a shared pointer whose deleter releases it.
// Every loop made here is counted until its release has joined its worker and
// freed it, so that the library can wait for all of them before its code goes
// away.
std::shared_ptr<qoecomm::EventLoop> makeTaskLoop(const char* name);

// Waits until every loop made by makeTaskLoop has been released and freed,
// or until `limit` has passed; true when none is left.
bool waitForReleasedLoops(std::chrono::milliseconds limit);

// The loop and tick chain of a periodic task. Each start makes a new loop and
// a new generation; a tick re-arms only while its generation is current, so a
// tick of an earlier run that is already under way when stop and start follow
// each other cannot begin a second chain. The loop is replaced and read under
// the timer's lock.
class TaskTimer {
 public:
  TaskTimer() = default;
  TaskTimer(const TaskTimer&) = delete;
  TaskTimer& operator=(const TaskTimer&) = delete;

  // New loop, new generation, no longer stopped; returns the generation. The
  // loop it replaces is released.
  uint64_t begin(const char* loopName);
  // Marks the task stopped; the loop stays.
  void end();
  bool stopped() const;
  void setStopped(bool stopped);
  // True while not stopped and `generation` is the current one.
  bool current(uint64_t generation) const;
  // Arms `tick` on the current loop after `delayMs`, when current(generation);
  // true when armed.
  bool arm(uint64_t generation, int64_t delayMs, qoecomm::Task tick);
  // Posts `task` to the current loop, whatever the flag; false without a loop.
  bool post(qoecomm::Task task, int mode);
  // As post, and the task keeps the loop alive until it has run, even when a
  // start replaces the loop meanwhile.
  bool postKeepingLoop(qoecomm::Task task, int mode);
  // Drops the loop (it is released).
  void dropLoop();

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<qoecomm::EventLoop> loop_;
  uint64_t generation_ = 0;
  bool stopped_ = true;
};

}  // namespace qoe

#endif  // METRICS_TASK_LOOP_H_
