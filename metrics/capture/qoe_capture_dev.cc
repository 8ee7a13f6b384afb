/*
 * Answers the machine readings for the capture by asking a CapturePlatform, and keeps the
 * operating-system and platform texts in a DeviceTextCache that every holder of the same cache
 * shares. The cached texts are read and filled only under the cache's mutex. The first caller, in
 * any instance, computes them, and later callers return the stored strings. Address, battery and
 * volume go to the platform on every call and fall back to fixed values when it has none.
 */
#include "metrics/capture/qoe_capture_dev.h"

#include <utility>

namespace qoecap {

std::shared_ptr<DeviceTextCache> processDeviceTextCache() {
  // Made on the first call and handed to every caller, so all captures built with it compute the
  // texts once per process.
  static const std::shared_ptr<DeviceTextCache> instance = std::make_shared<DeviceTextCache>();
  return instance;
}

QoECaptureDevConcrete::QoECaptureDevConcrete(std::shared_ptr<CapturePlatform> platform,
                                             std::shared_ptr<DeviceTextCache> cache)
    : platform_(std::move(platform)), cache_(std::move(cache)) {}

void QoECaptureDevConcrete::fillOsTexts() {
  // Under the cache's lock.
  if (!cache_->osName.empty() && !cache_->osVersion.empty()) return;
  OsNumbers numbers = platform_->osNumbers().value_or(OsNumbers{});
  cache_->osName =
      platform_->osGenerationName(numbers) + "_" + (platform_->os64Bit() ? "64" : "32");
  cache_->osVersion = std::to_string(numbers.major) + "." + std::to_string(numbers.minor) + "." +
                      std::to_string(numbers.build);
}

std::string QoECaptureDevConcrete::osName() {
  std::lock_guard<std::mutex> lock(cache_->mutex);
  fillOsTexts();
  return cache_->osName;
}

std::string QoECaptureDevConcrete::osVersion() {
  std::lock_guard<std::mutex> lock(cache_->mutex);
  fillOsTexts();
  return cache_->osVersion;
}

std::string QoECaptureDevConcrete::platform() {
  std::lock_guard<std::mutex> lock(cache_->mutex);
  // The joined text always holds two "_", so it is never empty after the first call and is
  // computed once.
  if (cache_->platform.empty()) {
    cache_->platform = platform_->systemFamily() + "_" + platform_->systemManufacturer() + "_" +
                       platform_->systemProductName();
  }
  return cache_->platform;
}

std::string QoECaptureDevConcrete::localIp() { return platform_->localIpv4(); }

double QoECaptureDevConcrete::batteryLevel() {
  const int percent = platform_->batteryPercent().value_or(100);
  // The division is done in float and then widened: 57 percent gives the float nearest 0.57, not
  // the double 0.57.
  return static_cast<double>(static_cast<float>(percent) / 100.0f);
}

double QoECaptureDevConcrete::audioOutputVolume() {
  return platform_->outputVolume().value_or(0.0);
}

}  // namespace qoecap
