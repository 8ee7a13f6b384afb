/*
 * Collects what the library logs as lines of level, tag and message, behind one mutex, so a test
 * can read or clear them while other threads still log.
 */
#ifndef METRICS_TESTS_SUPPORT_RECORDING_LOG_H_
#define METRICS_TESTS_SUPPORT_RECORDING_LOG_H_

#include <mutex>
#include <string>
#include <vector>

#include "metrics/metrion_log.h"

namespace metrion_testing {

// A host log that keeps every line as "level tag: message".
class RecordingLog : public qoe::MetrionLog {
 public:
  void logError(const std::string& tag, const std::string& message) override {
    add("error " + tag + ": " + message);
  }
  void logInfo(const std::string& tag, const std::string& message) override {
    add("info " + tag + ": " + message);
  }
  // Returns a copy made under the lock, so the caller can compare it without racing later writes.
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
  }

 private:
  void add(std::string line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::move(line));
  }
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace metrion_testing

#endif  // METRICS_TESTS_SUPPORT_RECORDING_LOG_H_
