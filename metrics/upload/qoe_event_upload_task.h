#ifndef METRICS_UPLOAD_QOE_EVENT_UPLOAD_TASK_H_
#define METRICS_UPLOAD_QOE_EVENT_UPLOAD_TASK_H_

#include <memory>
#include <mutex>

#include "metrics/qoe_data_collect_pool.h"
#include "metrics/qoe_flow_manager.h"
#include "metrics/upload/upload_runner.h"

namespace qoe {

// Sends the event records of the flow manager every eventUploadIntervalSec
// seconds.
class QoEEventUploadTask : public std::enable_shared_from_this<QoEEventUploadTask> {
 public:
  QoEEventUploadTask();
  ~QoEEventUploadTask();
  QoEEventUploadTask(const QoEEventUploadTask&) = delete;
  QoEEventUploadTask& operator=(const QoEEventUploadTask&) = delete;

  void start();
  void stop();

  void setFlowManager(std::shared_ptr<QoeFlowManager> flowManager);
  // Kept as the entrance hands it over; the task reads nothing from it.
  void setCollectPool(std::shared_ptr<QoEDataCollectPool> pool);
  void releaseSources();
  std::shared_ptr<UploadRunner> runner() const { return runner_; }

 private:
  // Shared with the runner, which may finish a final upload after this task
  // is gone.
  const std::shared_ptr<SourceSlot<QoeFlowManager>> flowManager_;
  std::mutex collectPoolMutex_;
  std::shared_ptr<QoEDataCollectPool> collectPool_;
  std::shared_ptr<UploadRunner> runner_;
};

}  // namespace qoe

#endif  // METRICS_UPLOAD_QOE_EVENT_UPLOAD_TASK_H_
