#ifndef METRICS_UPLOAD_QOE_DATA_UPLOAD_TASK_H_
#define METRICS_UPLOAD_QOE_DATA_UPLOAD_TASK_H_

#include <memory>

#include "metrics/qoe_data_handle_base_task.h"
#include "metrics/qoe_data_record_pool.h"
#include "metrics/upload/upload_runner.h"

namespace qoe {

// Sends the av records of the record pool every uploadIntervalSec seconds.
class QoEDataUploadTask final : public QoEDataHandleBaseTask<QoEDataRecordPool, QoEDataRecordPool>,
                                public std::enable_shared_from_this<QoEDataUploadTask> {
 public:
  QoEDataUploadTask();
  ~QoEDataUploadTask();

  void start() override;
  void stop() override;
  void pause() override;
  void resume() override;

  void setRecordPool(std::shared_ptr<QoEDataRecordPool> pool);
  void releaseRecordPool();
  std::shared_ptr<UploadRunner> runner() const { return runner_; }

 private:
  // Shared with the runner, which may finish a final upload after this task
  // is gone.
  const std::shared_ptr<SourceSlot<QoEDataRecordPool>> recordPool_;
  std::shared_ptr<UploadRunner> runner_;
};

}  // namespace qoe

#endif  // METRICS_UPLOAD_QOE_DATA_UPLOAD_TASK_H_
