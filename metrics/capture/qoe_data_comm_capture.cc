/*
 * Runs the periodic capture: each tick reads the process through the app capture and the machine
 * through the device capture, both over one CapturePlatform, and pushes the readings into the
 * collect pool if one is set. Ticks chain through the TaskTimer. start opens a generation and arms
 * the first delay, and a stop ends that generation, so every pending tick returns. The pool is
 * swapped and read under its own mutex, so the entrance can release it while ticks run.
 */
#include "metrics/capture/qoe_data_comm_capture.h"

#include <utility>

#include "metrics/console_line.h"
#include "metrics/metrion_settings.h"
#include "metrics/qoe_key_names.h"

namespace qoe {

using namespace QoEKeyNames;

QoEDataCommCapture::QoEDataCommCapture()
    : QoEDataCommCapture(qoecap::linuxCapturePlatform(), qoecap::processDeviceTextCache()) {}

QoEDataCommCapture::QoEDataCommCapture(std::shared_ptr<qoecap::CapturePlatform> platform,
                                       std::shared_ptr<qoecap::DeviceTextCache> cache)
    : app_(std::make_shared<qoecap::QoECaptureAppConcrete>(platform)),
      dev_(std::make_shared<qoecap::QoECaptureDevConcrete>(platform, std::move(cache))) {
  consoleLine("QoEDataCommCapture:创建\n");
}

QoEDataCommCapture::~QoEDataCommCapture() {
  // Ends the timer and both captures while the members still exist.
  stop();
  consoleLine("QoEDataCommCapture:释放\n");
}

void QoEDataCommCapture::setCollectPool(std::shared_ptr<QoEDataCollectPool> pool) {
  std::lock_guard<std::mutex> lock(poolMutex_);
  collectPool_ = std::move(pool);
}

void QoEDataCommCapture::releaseCollectPool() { setCollectPool(nullptr); }

std::shared_ptr<QoEDataCollectPool> QoEDataCommCapture::collectPool() {
  std::lock_guard<std::mutex> lock(poolMutex_);
  return collectPool_;
}

void QoEDataCommCapture::start() {
  consoleLine("QoEDataCommCapture:启动\n");
  // Ticks carry this generation; once stop or a later start replaces it, timer_.current fails for
  // them.
  const uint64_t generation = timer_.begin("QoEDataCommCapTimerLoop");
  app_->start();
  dev_->start();
  // The static texts go in at once rather than after the first interval.
  if (auto pool = collectPool()) pushStaticInfo(*pool);
  schedule(generation);
}

void QoEDataCommCapture::stop() {
  consoleLine("QoEDataCommCapture:停止\n");
  timer_.end();
  if (app_) app_->stop();
  if (dev_) dev_->stop();
}

void QoEDataCommCapture::schedule(uint64_t generation) {
  consoleLine("QoEDataCommCapture:执行\n");
  // Held weakly so a queued callback never keeps the capture alive, and one that fires after
  // destruction does nothing.
  std::weak_ptr<QoEDataCommCapture> weak = weak_from_this();
  // The interval is read from the configuration at each arming, so a changed captureIntervalSec
  // applies from the next tick.
  timer_.arm(generation, periodDelayMs(currentConfig().captureIntervalSec), [weak, generation] {
    if (auto self = weak.lock()) self->tick(generation);
  });
}

void QoEDataCommCapture::tick(uint64_t generation) {
  if (!timer_.current(generation)) return;
  // Re-armed before sampling, so the chain goes on even when there is no pool and the slow
  // processor reading does not hold back the next arming.
  schedule(generation);
  auto pool = collectPool();
  if (!pool) return;
  const double cpu = app_->cpuUsage();
  // The processor reading takes a second: a stop in the meantime ends the tick
  // before anything is pushed.
  if (!timer_.current(generation)) return;
  pool->pushDouble(kCpu, cpu);
  pool->pushDouble(kAppusedmem, app_->appUsedMemory());
  pool->pushDouble(kDevfreemem, app_->devFreeMemory());
  pool->pushInt64(kSrr, app_->srr());
  pool->pushString(kNet, dev_->netType());
  pool->pushString(kUip, dev_->localIp());
  pool->pushDouble(kEle, dev_->batteryLevel());
  pool->pushString(kWifi, dev_->wifiInfo());
  pool->pushDouble(kAovolume, dev_->audioOutputVolume());
  // The static texts are pushed again with every sample, not only at start.
  pushStaticInfo(*pool);
}

void QoEDataCommCapture::pushStaticInfo(QoEDataCollectPool& pool) {
  pool.pushString(kPlatform, dev_->platform());
  pool.pushString(kDid, dev_->deviceId());
  pool.pushString(kOs, dev_->osName());
  pool.pushString(kOsVersion, dev_->osVersion());
  pool.pushString(kAppVersion, app_->appVersion());
  pool.pushString(kAppBuildVersion, app_->appBuildVersion());
}

}  // namespace qoe
