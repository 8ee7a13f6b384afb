#ifndef METRICS_QOE_DATA_HANDLE_TIMER_TASK_H_
#define METRICS_QOE_DATA_HANDLE_TIMER_TASK_H_

#include <cstdint>
#include <memory>
#include <mutex>

#include "metrics/qoe_data_collect_pool.h"
#include "metrics/qoe_data_handle_base_task.h"
#include "metrics/qoe_data_record_pool.h"
#include "metrics/task_loop.h"

namespace qoe {

// Every handleIntervalSec seconds, on its own loop, turns the collect pool's
// samples into an av record and pushes it into the record pool.
class QoEDataHandleTimerTask final
    : public QoEDataHandleBaseTask<QoEDataCollectPool, QoEDataRecordPool>,
      public std::enable_shared_from_this<QoEDataHandleTimerTask> {
 public:
  QoEDataHandleTimerTask();
  ~QoEDataHandleTimerTask();

  void start() override;
  void stop() override;
  void pause() override;
  void resume() override;

  void setSourcePool(std::shared_ptr<QoEDataCollectPool> pool);
  void setTargetPool(std::shared_ptr<QoEDataRecordPool> pool);
  void releaseSourcePool();
  void releaseTargetPool();

  // Lets the loop go (the library unloads).
  void dropLoop() { timer_.dropLoop(); }

 private:
  void schedule(uint64_t generation);
  void tick(uint64_t generation);

  TaskTimer timer_;
  std::mutex poolMutex_;
  std::shared_ptr<QoEDataCollectPool> sourcePool_;
  std::shared_ptr<QoEDataRecordPool> targetPool_;
};

}  // namespace qoe

#endif  // METRICS_QOE_DATA_HANDLE_TIMER_TASK_H_
