#ifndef METRICS_CAPTURE_QOE_CAPTURE_DEV_H_
#define METRICS_CAPTURE_QOE_CAPTURE_DEV_H_

#include <memory>
#include <mutex>
#include <string>

#include "metrics/capture/capture_platform.h"

namespace qoecap {

// What the capture measures of the machine.
class QoECaptureDev {
 public:
  virtual ~QoECaptureDev() = default;
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual std::string osName() = 0;
  virtual std::string osVersion() = 0;
  virtual std::string platform() = 0;
  virtual std::string deviceId() = 0;
  virtual std::string localIp() = 0;
  virtual double batteryLevel() = 0;
  virtual std::string netType() = 0;
  virtual std::string wifiInfo() = 0;
  virtual double audioOutputVolume() = 0;
};

// The operating-system and platform texts, computed once and kept. The
// library keeps one for the whole process.
struct DeviceTextCache {
  std::mutex mutex;
  std::string osName;
  std::string osVersion;
  std::string platform;
};
std::shared_ptr<DeviceTextCache> processDeviceTextCache();

class QoECaptureDevConcrete final : public QoECaptureDev,
                                    public std::enable_shared_from_this<QoECaptureDevConcrete> {
 public:
  QoECaptureDevConcrete(std::shared_ptr<CapturePlatform> platform,
                        std::shared_ptr<DeviceTextCache> cache);

  void start() override {}
  void stop() override {}
  // Generation name, "_", then "64" or "32" for the system's word size.
  std::string osName() override;
  // major "." minor "." build.
  std::string osVersion() override;
  // Firmware family, manufacturer and product name joined by "_".
  std::string platform() override;
  std::string deviceId() override { return std::string(); }
  std::string localIp() override;
  // Charge as a fraction; 1 without a battery.
  double batteryLevel() override;
  std::string netType() override { return std::string(); }
  std::string wifiInfo() override { return std::string(); }
  // 0 to 1; 0 when it cannot be read.
  double audioOutputVolume() override;

 private:
  void fillOsTexts();

  std::shared_ptr<CapturePlatform> platform_;
  std::shared_ptr<DeviceTextCache> cache_;
};

}  // namespace qoecap

#endif  // METRICS_CAPTURE_QOE_CAPTURE_DEV_H_
