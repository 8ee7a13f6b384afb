/*
 * Runs handleCollectData on a repeating timer chain and pushes each record into the record pool.
 * start begins a new chain generation. Each tick checks that its generation is still current,
 * re-arms itself, then copies both pool pointers under poolMutex_ and works outside the lock, so a
 * pool released meanwhile stays alive until the tick ends.
 */
#include "metrics/qoe_data_handle_timer_task.h"

#include <utility>

#include "metrics/console_line.h"
#include "metrics/metrion_settings.h"

namespace qoe {

QoEDataHandleTimerTask::QoEDataHandleTimerTask() { consoleLine("创建QoEDataHandleTimerTask\n"); }

QoEDataHandleTimerTask::~QoEDataHandleTimerTask() { consoleLine("释放QoEDataHandleTimerTask\n"); }

void QoEDataHandleTimerTask::start() {
  consoleLine("QoEDataHandleTimerTask:启动\n");
  schedule(timer_.begin("QoEDataHandleTimerLoop"));
}

void QoEDataHandleTimerTask::stop() {
  consoleLine("QoEDataHandleTimerTask:停止\n");
  timer_.end();
}

void QoEDataHandleTimerTask::pause() { timer_.setStopped(true); }

// Schedules nothing: a chain that a pause ended stays ended until start.
void QoEDataHandleTimerTask::resume() { timer_.setStopped(false); }

void QoEDataHandleTimerTask::setSourcePool(std::shared_ptr<QoEDataCollectPool> pool) {
  std::lock_guard<std::mutex> lock(poolMutex_);
  sourcePool_ = std::move(pool);
}

void QoEDataHandleTimerTask::setTargetPool(std::shared_ptr<QoEDataRecordPool> pool) {
  std::lock_guard<std::mutex> lock(poolMutex_);
  targetPool_ = std::move(pool);
}

void QoEDataHandleTimerTask::releaseSourcePool() { setSourcePool(nullptr); }

void QoEDataHandleTimerTask::releaseTargetPool() { setTargetPool(nullptr); }

void QoEDataHandleTimerTask::schedule(uint64_t generation) {
  consoleLine("QoEDataHandleTimerTask:执行\n");
  std::weak_ptr<QoEDataHandleTimerTask> weak = weak_from_this();
  // The callback holds only a weak pointer, so a pending tick neither keeps the task alive nor
  // runs after the task is gone. The interval is read again at each arm, so a new
  // handleIntervalSec applies from the next tick.
  timer_.arm(generation, periodDelayMs(currentConfig().handleIntervalSec), [weak, generation] {
    if (auto self = weak.lock()) self->tick(generation);
  });
}

void QoEDataHandleTimerTask::tick(uint64_t generation) {
  if (!timer_.current(generation)) return;
  schedule(generation);
  std::shared_ptr<QoEDataCollectPool> source;
  std::shared_ptr<QoEDataRecordPool> target;
  {
    std::lock_guard<std::mutex> lock(poolMutex_);
    source = sourcePool_;
    target = targetPool_;
  }
  std::shared_ptr<QoERecord> record;
  if (source) record = source->handleCollectData();
  // With no source pool the record stays null, and push drops it.
  if (target) target->push(record);
}

}  // namespace qoe
