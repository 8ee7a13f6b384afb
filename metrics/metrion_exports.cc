// The library's exports and its process-wide entrance references.

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "common/util/qoecomm_event_loop.h"
#include "metrics/capture/capture_platform.h"
#include "metrics/capture/qoe_capture_app.h"
#include "metrics/capture/qoe_capture_dev.h"
#include "metrics/library_unload.h"
#include "metrics/log_reference.h"
#include "metrics/metrion.h"
#include "metrics/metrion_entrance.h"
#include "metrics/metrion_entrance_concrete.h"
#include "metrics/metrion_settings.h"
#include "metrics/task_loop.h"
#include "metrics/upload/http_helpers.h"

namespace qoe {
namespace {

// The singleton and the facade's reference, read and replaced under a lock.
// Made before the unload teardown below, which empties them, so destroyed
// after it.
struct EntranceReferences {
  std::mutex mutex;
  std::shared_ptr<MetrionEntrance> singleton;
  std::shared_ptr<MetrionEntrance> facade;
};

EntranceReferences& references() {
  static EntranceReferences instance;
  return instance;
}

std::shared_ptr<MetrionEntrance> facadeEntrance() {
  EntranceReferences& refs = references();
  std::lock_guard<std::mutex> lock(refs.mutex);
  return refs.facade;
}

std::string text(const char* value) { return value ? std::string(value) : std::string(); }

// Runs when the library is unloaded (or the process ends).
struct UnloadTeardown {
  // Everything the teardown and the library's threads use is made first, so
  // that it is destroyed only after the teardown has run.
  UnloadTeardown() {
    references();
    setLogReference({});
    waitForReleasedLoops(std::chrono::milliseconds(0));
    qoecap::processDeviceTextCache();
    qoecap::processVersionFailureNote();
    qoecap::linuxCapturePlatform();
    setHttpAbort(false);
  }
  ~UnloadTeardown() { unloadLibrary(kUnloadLimit); }
};

UnloadTeardown unloadTeardown;

}  // namespace

void unloadLibrary(std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  // The final uploads get four fifths of the time; the rest is for the
  // threads to end once transfers still under way have been cut.
  const Clock::time_point uploadsDeadline = start + limit * 4 / 5;
  const Clock::time_point deadline = start + limit;
  std::shared_ptr<MetrionEntrance> singleton;
  std::shared_ptr<MetrionEntrance> facade;
  {
    EntranceReferences& refs = references();
    std::lock_guard<std::mutex> lock(refs.mutex);
    singleton = std::move(refs.singleton);
    facade = std::move(refs.facade);
  }
  if (singleton) static_cast<MetrionEntranceConcrete*>(singleton.get())->shutdown(uploadsDeadline);
  facade.reset();
  singleton.reset();
  const auto left = [](Clock::time_point until) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::max(until - Clock::now(), Clock::duration::zero()));
  };
  if (!waitForReleasedLoops(left(uploadsDeadline))) {
    setHttpAbort(true);
    // Only a thread that cannot be cut short (a host call still under way
    // on one of them) makes this wait longer; unmapping the code under it
    // would end the host.
    if (!waitForReleasedLoops(left(deadline))) waitForReleasedLoops(std::chrono::minutes(1));
  }
  // A freed loop's release thread still runs this library's code on its
  // way out; wait for those threads before the code is unmapped.
  qoecomm::EventLoop::JoinReleaseThreads();
}

MetrionEntrance::MetrionEntrance() = default;
MetrionEntrance::MetrionEntrance(const MetrionEntrance&) = default;
MetrionEntrance::~MetrionEntrance() = default;
MetrionEntrance& MetrionEntrance::operator=(const MetrionEntrance&) = default;

std::shared_ptr<MetrionEntrance> MetrionEntrance::createMetrionEntranceInstance(
    const QoEConfig* config) {
  if (config) applyConfig(*config);
  ensureHttpReady();
  EntranceReferences& refs = references();
  std::lock_guard<std::mutex> lock(refs.mutex);
  if (!refs.singleton) refs.singleton = std::make_shared<MetrionEntranceConcrete>();
  return refs.singleton;
}

std::shared_ptr<MetrionEntrance> MetrionEntrance::shareInstance() {
  EntranceReferences& refs = references();
  std::lock_guard<std::mutex> lock(refs.mutex);
  return refs.singleton;
}

}  // namespace qoe

extern "C" qoe::MetrionEntrance* createMetrionEntrance(const QoEConfig* config) {
  return qoe::MetrionEntrance::createMetrionEntranceInstance(config).get();
}

extern "C" Metrion* createMetrion() {
  static Metrion facade;
  return &facade;
}

void Metrion::init(const QoEConfig* config) {
  auto entrance = qoe::MetrionEntrance::createMetrionEntranceInstance(config);
  qoe::EntranceReferences& refs = qoe::references();
  std::lock_guard<std::mutex> lock(refs.mutex);
  refs.facade = std::move(entrance);
}

void Metrion::setLog(std::weak_ptr<qoe::MetrionLog> log) {
  if (auto entrance = qoe::facadeEntrance()) entrance->setLog(std::move(log));
}

void Metrion::start() {
  if (auto entrance = qoe::facadeEntrance()) entrance->start();
}

void Metrion::stop() {
  if (auto entrance = qoe::facadeEntrance()) entrance->stop();
}

void Metrion::uninit() { stop(); }

void Metrion::enterInt(const char* key, int32_t value) {
  if (auto entrance = qoe::facadeEntrance()) entrance->enterInt(qoe::text(key), value);
}

void Metrion::enterInt64(const char* key, int64_t value) {
  if (auto entrance = qoe::facadeEntrance()) entrance->enterInt64(qoe::text(key), value);
}

void Metrion::enterFloat(const char* key, float value) {
  if (auto entrance = qoe::facadeEntrance()) entrance->enterFloat(qoe::text(key), value);
}

void Metrion::enterDouble(const char* key, double value) {
  if (auto entrance = qoe::facadeEntrance()) entrance->enterDouble(qoe::text(key), value);
}

void Metrion::enterString(const char* key, const char* value) {
  if (auto entrance = qoe::facadeEntrance()) {
    entrance->enterString(qoe::text(key), qoe::text(value));
  }
}

void Metrion::enterEvent(const char* eventId, int32_t code, const char* info, const char* type) {
  if (auto entrance = qoe::facadeEntrance()) {
    entrance->enterEvent(qoe::text(eventId), code, qoe::text(info), qoe::text(type));
  }
}

Metrion& Metrion::operator=(const Metrion&) { return *this; }

Metrion& Metrion::operator=(Metrion&&) { return *this; }
