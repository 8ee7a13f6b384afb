/*
 * Holds the process-wide configuration as one static set of atomics. applyConfig copies a host's
 * QoEConfig in field by field and currentConfig copies it back out, so a reader may see old and
 * new fields mixed while an apply runs. secondLengthMs is not part of QoEConfig, so applyConfig
 * leaves a test's setting in place, and periodDelayMs scales every period by it.
 */
#include "metrics/metrion_settings.h"

#include <atomic>

namespace qoe {
namespace {

struct Settings {
  std::atomic<bool> testEnvironment{false};
  std::atomic<bool> captureEnabled{true};
  std::atomic<bool> autoconfHostFlag{true};
  std::atomic<bool> useHttps{true};
  std::atomic<bool> verboseLog{false};
  std::atomic<int32_t> uploadIntervalSec{60};
  std::atomic<int32_t> captureIntervalSec{2};
  std::atomic<int32_t> handleIntervalSec{10};
  std::atomic<int32_t> eventUploadIntervalSec{60};
  std::atomic<int64_t> secondLengthMs{1000};
};

// Constant-initialised and trivially destroyed: valid for as long as the
// library is loaded.
Settings settingsInstance;

Settings& settings() { return settingsInstance; }

}  // namespace

void applyConfig(const QoEConfig& config) {
  Settings& s = settings();
  s.testEnvironment = config.testEnvironment;
  s.captureEnabled = config.captureEnabled;
  s.autoconfHostFlag = config.autoconfHostFlag;
  s.useHttps = config.useHttps;
  s.verboseLog = config.verboseLog;
  s.uploadIntervalSec = config.uploadIntervalSec;
  s.captureIntervalSec = config.captureIntervalSec;
  s.handleIntervalSec = config.handleIntervalSec;
  s.eventUploadIntervalSec = config.eventUploadIntervalSec;
}

QoEConfig currentConfig() {
  const Settings& s = settings();
  QoEConfig config;
  config.testEnvironment = s.testEnvironment;
  config.captureEnabled = s.captureEnabled;
  config.autoconfHostFlag = s.autoconfHostFlag;
  config.useHttps = s.useHttps;
  config.verboseLog = s.verboseLog;
  config.uploadIntervalSec = s.uploadIntervalSec;
  config.captureIntervalSec = s.captureIntervalSec;
  config.handleIntervalSec = s.handleIntervalSec;
  config.eventUploadIntervalSec = s.eventUploadIntervalSec;
  return config;
}

// Relaxed order is enough because the flag only gates console lines and publishes no other data.
bool verboseLog() { return settings().verboseLog.load(std::memory_order_relaxed); }

int64_t periodDelayMs(int32_t seconds) {
  // 10 s gives 10 * 1000 = 10000 ms, or 100 ms after setSecondLengthMsForTests(10); 0 or -5 s
  // count as one second.
  const int64_t whole = seconds < 1 ? 1 : seconds;
  return whole * settings().secondLengthMs.load();
}

void setSecondLengthMsForTests(int64_t ms) { settings().secondLengthMs = ms < 1 ? 1 : ms; }

}  // namespace qoe
