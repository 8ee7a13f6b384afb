#ifndef METRICS_METRION_ENTRANCE_CONCRETE_H_
#define METRICS_METRION_ENTRANCE_CONCRETE_H_

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "metrics/capture/qoe_data_comm_capture.h"
#include "metrics/metrion_entrance.h"
#include "metrics/metrion_room_logic_concrete.h"
#include "metrics/qoe_data_collect_pool.h"
#include "metrics/qoe_data_handle_timer_task.h"
#include "metrics/qoe_data_record_pool.h"
#include "metrics/qoe_flow_manager.h"
#include "metrics/task_loop.h"
#include "metrics/upload/qoe_data_upload_task.h"
#include "metrics/upload/qoe_event_upload_task.h"
#include "metrics/upload/qoe_time_diff_task.h"

namespace qoe {

// The one entrance: creates and wires every component, starts and stops
// them, and queues the host's samples and events on its own loop.
class MetrionEntranceConcrete final : public MetrionEntrance,
                                      public std::enable_shared_from_this<MetrionEntranceConcrete> {
 public:
  MetrionEntranceConcrete();
  // Tests give a capture of their own.
  explicit MetrionEntranceConcrete(std::shared_ptr<QoEDataCommCapture> capture);
  ~MetrionEntranceConcrete() override;

  void enterInt(const std::string& key, int32_t value) override;
  void enterInt64(const std::string& key, int64_t value) override;
  void enterFloat(const std::string& key, float value) override;
  void enterDouble(const std::string& key, double value) override;
  void enterString(const std::string& key, const std::string& value) override;
  void enterEvent(const std::string& eventId, int32_t code, const std::string& info,
                  const std::string& type) override;
  void start() override;
  void stop() override;
  void setLog(std::weak_ptr<MetrionLog> log) override;
  std::shared_ptr<MetrionRoomLogic> getRoomLogic() override;

  // Stops, lets every loop go, and gives the final uploads until `deadline`
  // to be sent; entries after this are dropped. For the library's unload.
  void shutdown(std::chrono::steady_clock::time_point deadline);

  // Runs everything posted to the entrance loop so far; for tests.
  void drainForTests();

  std::shared_ptr<QoEDataCollectPool> collectPoolForTests() const { return collectPool_; }
  std::shared_ptr<QoEDataRecordPool> recordPoolForTests() const { return recordPool_; }
  std::shared_ptr<QoeFlowManager> flowManagerForTests() const { return flowManager_; }

 private:
  void wireComponents(std::shared_ptr<QoEDataCommCapture> capture);
  void destroyComponents();
  // stop without its log line.
  void stopRun();
  // Posts `work` in mode 2 unless stopped; `work` runs only if still running.
  template <typename Work>
  void postWhileRunning(Work&& work);

  std::shared_ptr<QoEDataHandleTimerTask> handleTask_;
  std::shared_ptr<QoEDataUploadTask> uploadTask_;
  std::shared_ptr<QoEEventUploadTask> eventUploadTask_;
  std::shared_ptr<QoEDataCollectPool> collectPool_;
  std::shared_ptr<QoEDataRecordPool> recordPool_;
  std::shared_ptr<QoeFlowManager> flowManager_;
  std::shared_ptr<QoEDataCommCapture> commCapture_;
  std::shared_ptr<QoETimeDiffTask> timeDiffTask_;
  std::mutex loopMutex_;
  std::shared_ptr<qoecomm::EventLoop> loop_;
  std::shared_ptr<MetrionRoomLogicConcrete> roomLogic_;
  std::atomic<bool> stopped_{true};
  std::mutex startStopMutex_;
};

}  // namespace qoe

#endif  // METRICS_METRION_ENTRANCE_CONCRETE_H_
