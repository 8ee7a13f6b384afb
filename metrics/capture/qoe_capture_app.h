#ifndef METRICS_CAPTURE_QOE_CAPTURE_APP_H_
#define METRICS_CAPTURE_QOE_CAPTURE_APP_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "metrics/capture/capture_platform.h"

namespace qoecap {

// What the capture measures of the host process.
class QoECaptureApp {
 public:
  virtual ~QoECaptureApp() = default;
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual double cpuUsage() = 0;
  virtual double appUsedMemory() = 0;
  virtual double devFreeMemory() = 0;
  virtual int32_t srr() = 0;
  virtual std::string appVersion() = 0;
  virtual std::string appBuildVersion() = 0;
};

// Whether the missing version resource has been reported yet. It is missing
// for good (the host's executable does not change), so it is reported once:
// the library keeps one for the whole process; tests make their own.
struct VersionFailureNote {
  std::atomic<bool> written{false};
};
std::shared_ptr<VersionFailureNote> processVersionFailureNote();

class QoECaptureAppConcrete final : public QoECaptureApp,
                                    public std::enable_shared_from_this<QoECaptureAppConcrete> {
 public:
  explicit QoECaptureAppConcrete(
      std::shared_ptr<CapturePlatform> platform,
      std::shared_ptr<VersionFailureNote> versionFailure = processVersionFailureNote());

  void start() override {}
  void stop() override {}
  // Processor use of the whole machine over one second, whole percent.
  double cpuUsage() override;
  // Resident memory of the host process, whole MiB.
  double appUsedMemory() override;
  // Available physical memory, whole MiB.
  double devFreeMemory() override;
  int32_t srr() override { return 0; }
  // The host executable's product version, kept once read.
  std::string appVersion() override;
  std::string appBuildVersion() override { return std::string(); }

 private:
  std::shared_ptr<CapturePlatform> platform_;
  std::shared_ptr<VersionFailureNote> versionFailure_;
  // Read by the capture loop and, at start, by the host thread.
  std::mutex versionMutex_;
  std::string version_;
};

}  // namespace qoecap

#endif  // METRICS_CAPTURE_QOE_CAPTURE_APP_H_
