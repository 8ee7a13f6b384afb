#ifndef METRICS_CAPTURE_QOE_DATA_COMM_CAPTURE_H_
#define METRICS_CAPTURE_QOE_DATA_COMM_CAPTURE_H_

#include <cstdint>
#include <memory>
#include <mutex>

#include "metrics/capture/qoe_capture_app.h"
#include "metrics/capture/qoe_capture_dev.h"
#include "metrics/qoe_data_collect_pool.h"
#include "metrics/task_loop.h"

namespace qoe {

// Samples the host process and the machine every captureIntervalSec seconds
// on its own loop and pushes the samples into the collect pool.
class QoEDataCommCapture : public std::enable_shared_from_this<QoEDataCommCapture> {
 public:
  QoEDataCommCapture();
  // Tests give a platform and a cache of their own.
  QoEDataCommCapture(std::shared_ptr<qoecap::CapturePlatform> platform,
                     std::shared_ptr<qoecap::DeviceTextCache> cache);
  ~QoEDataCommCapture();
  QoEDataCommCapture(const QoEDataCommCapture&) = delete;
  QoEDataCommCapture& operator=(const QoEDataCommCapture&) = delete;

  void setCollectPool(std::shared_ptr<QoEDataCollectPool> pool);
  void releaseCollectPool();
  void start();
  void stop();

  // True from construction until start, and again after stop.
  bool stopped() const { return timer_.stopped(); }

  // Lets the loop go (the library unloads).
  void dropLoop() { timer_.dropLoop(); }

 private:
  void schedule(uint64_t generation);
  void tick(uint64_t generation);
  void pushStaticInfo(QoEDataCollectPool& pool);
  std::shared_ptr<QoEDataCollectPool> collectPool();

  TaskTimer timer_;
  std::shared_ptr<qoecap::QoECaptureAppConcrete> app_;
  std::shared_ptr<qoecap::QoECaptureDevConcrete> dev_;
  std::mutex poolMutex_;
  std::shared_ptr<QoEDataCollectPool> collectPool_;
};

}  // namespace qoe

#endif  // METRICS_CAPTURE_QOE_DATA_COMM_CAPTURE_H_
