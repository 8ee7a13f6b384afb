/*
 * Measures the host through an injected CapturePlatform: processor use from readings a second
 * apart, memory in whole MiB, and a mutex-guarded cached product version whose absence is reported
 * once per shared note.
 */
#include "metrics/capture/qoe_capture_app.h"

#include <utility>

namespace qoecap {
namespace {

// A reading outside 0..100 is measured again, a few times at most.
constexpr int kCpuMeasurements = 5;

}  // namespace

std::shared_ptr<VersionFailureNote> processVersionFailureNote() {
  static const auto note = std::make_shared<VersionFailureNote>();
  return note;
}

QoECaptureAppConcrete::QoECaptureAppConcrete(std::shared_ptr<CapturePlatform> platform,
                                             std::shared_ptr<VersionFailureNote> versionFailure)
    : platform_(std::move(platform)), versionFailure_(std::move(versionFailure)) {}

double QoECaptureAppConcrete::cpuUsage() {
  // Each attempt waits one second, so a run of out-of-range readings can take up to five seconds
  // before the method gives 0.
  for (int attempt = 0; attempt < kCpuMeasurements; ++attempt) {
    auto before = platform_->systemTimes();
    platform_->waitBetweenCpuReadings();
    auto after = platform_->systemTimes();
    if (!before || !after) return 0;
    const int64_t busy = busyPercent(*before, *after);
    if (busy >= 0 && busy <= 100) return static_cast<double>(busy);
  }
  return 0;
}

double QoECaptureAppConcrete::appUsedMemory() {
  auto bytes = platform_->processResidentBytes();
  return bytes ? static_cast<double>(*bytes >> 20) : 0;
}

double QoECaptureAppConcrete::devFreeMemory() {
  auto bytes = platform_->availablePhysicalBytes();
  return bytes ? static_cast<double>(*bytes / 1048576u) : 0;
}

std::string QoECaptureAppConcrete::appVersion() {
  std::lock_guard<std::mutex> lock(versionMutex_);
  // A cached version of fewer than two characters counts as unread, so the platform is asked
  // again.
  if (version_.size() >= 2) return version_;
  auto version = platform_->executableProductVersion();
  if (!version) {
    // exchange returns the old flag, so only the first failure among all holders of this note
    // writes the message.
    if (!versionFailure_->written.exchange(true)) {
      platform_->debugOutput("GetFileVersionInfoSize fail\r\n");
    }
    return std::string();
  }
  version_ = *version;
  return version_;
}

}  // namespace qoecap
