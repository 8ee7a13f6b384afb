/*
 * Keeps the host's log in one static, mutex-guarded weak slot. A report locks it into a strong
 * pointer and releases the mutex before calling the host, and swallows anything the call throws.
 */
#include "metrics/log_reference.h"

#include <mutex>
#include <utility>

namespace qoe {
namespace {

struct LogReference {
  std::mutex mutex;
  std::weak_ptr<MetrionLog> log;
};

// Made before the library's unload teardown, so destroyed after it.
LogReference& logReference() {
  // A function-local static is made on first use, so it exists before any report.
  static LogReference instance;
  return instance;
}

std::shared_ptr<MetrionLog> currentLog() {
  LogReference& ref = logReference();
  std::lock_guard<std::mutex> lock(ref.mutex);
  return ref.log.lock();
}

}  // namespace

void setLogReference(std::weak_ptr<MetrionLog> log) {
  LogReference& ref = logReference();
  std::weak_ptr<MetrionLog> previous;
  {
    std::lock_guard<std::mutex> lock(ref.mutex);
    // The old reference is moved into previous and dropped after the lock is released, so its
    // release runs outside the mutex.
    previous = std::exchange(ref.log, std::move(log));
  }
}

void reportInfo(const std::string& tag, const std::string& message) {
  if (auto log = currentLog()) {
    try {
      // Called without the mutex held, so a host log that calls back into setLogReference does not
      // deadlock.
      log->logInfo(tag, message);
    } catch (...) {
    }
  }
}

void reportError(const std::string& tag, const std::string& message) {
  if (auto log = currentLog()) {
    try {
      log->logError(tag, message);
    } catch (...) {
    }
  }
}

}  // namespace qoe
