/*
 * Builds the two upload tasks as thin wrappers over UploadRunner. Each task owns a SourceSlot and
 * gives its runner a closure that takes batches from that slot; start, stop, pause and resume are
 * passed straight to the runner. The runner reaches sources only through the slot, so setting or
 * releasing a source takes effect at the next tick or stop. The two routes differ only in loop
 * name, topic paths, tag and period getter.
 */
#include <utility>

#include "metrics/console_line.h"
#include "metrics/metrion_settings.h"
#include "metrics/upload/qoe_data_upload_task.h"
#include "metrics/upload/qoe_event_upload_task.h"

namespace qoe {
namespace {

// Read at each scheduling, so a changed interval applies from the next arm on, not to one already
// armed.
int32_t uploadPeriodSec() { return currentConfig().uploadIntervalSec; }
int32_t eventUploadPeriodSec() { return currentConfig().eventUploadIntervalSec; }

// The test path replaces the path when the configuration's testEnvironment is set.
constexpr UploadRoute kAvRoute{"QoEDataUploadTimerLoop", "/topics/av_data",
                               "/topics/testdata_av_data", "QoEDataUploadTask", &uploadPeriodSec};
constexpr UploadRoute kEventRoute{"QoEEventUploadTimerLoop", "/topics/qoe_room_event",
                                  "/topics/testdata_qoe_room_event", "QoEEventUploadTask",
                                  &eventUploadPeriodSec};

}  // namespace

QoEDataUploadTask::QoEDataUploadTask()
    : recordPool_(std::make_shared<SourceSlot<QoEDataRecordPool>>()) {
  consoleLine("创建QoEDataUploadTask\n");
  // The closure holds the slot rather than this task, so takeBatch stays valid for as long as the
  // runner lives.
  runner_ =
      std::make_shared<UploadRunner>(kAvRoute, [slot = recordPool_] { return slot->takeBatch(); });
}

QoEDataUploadTask::~QoEDataUploadTask() { consoleLine("释放QoEDataUploadTask\n"); }

void QoEDataUploadTask::start() { runner_->start(); }
void QoEDataUploadTask::stop() { runner_->stop(); }
void QoEDataUploadTask::pause() { runner_->pause(); }
void QoEDataUploadTask::resume() { runner_->resume(); }

void QoEDataUploadTask::setRecordPool(std::shared_ptr<QoEDataRecordPool> pool) {
  // A take already holding the previous source finishes with it.
  recordPool_->set(std::move(pool));
}

// With a null source, takeBatch returns null, which the runner logs as no data.
void QoEDataUploadTask::releaseRecordPool() { setRecordPool(nullptr); }

QoEEventUploadTask::QoEEventUploadTask()
    : flowManager_(std::make_shared<SourceSlot<QoeFlowManager>>()) {
  consoleLine("创建QoEEventUploadTask\n");
  runner_ = std::make_shared<UploadRunner>(kEventRoute,
                                           [slot = flowManager_] { return slot->takeBatch(); });
}

QoEEventUploadTask::~QoEEventUploadTask() { consoleLine("释放QoEEventUploadTask\n"); }

void QoEEventUploadTask::start() { runner_->start(); }
void QoEEventUploadTask::stop() { runner_->stop(); }

void QoEEventUploadTask::setFlowManager(std::shared_ptr<QoeFlowManager> flowManager) {
  flowManager_->set(std::move(flowManager));
}

void QoEEventUploadTask::setCollectPool(std::shared_ptr<QoEDataCollectPool> pool) {
  std::lock_guard<std::mutex> lock(collectPoolMutex_);
  collectPool_ = std::move(pool);
}

// Clears the flow manager first, so later ticks find nothing to take.
void QoEEventUploadTask::releaseSources() {
  flowManager_->set(nullptr);
  setCollectPool(nullptr);
}

}  // namespace qoe
