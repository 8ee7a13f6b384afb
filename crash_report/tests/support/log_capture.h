/*
 * Replaces the platform debug sink, for as long as the object lives, with one that appends each
 * line under a mutex and wakes any waiters; the destructor restores the previous sink. Tests read
 * a copy of the lines or count exact or prefixed matches, and WaitForPrefix blocks on the
 * condition variable until enough prefixed lines have arrived.
 */
#ifndef CRASH_REPORT_TESTS_SUPPORT_LOG_CAPTURE_H_
#define CRASH_REPORT_TESTS_SUPPORT_LOG_CAPTURE_H_

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/debug_output.h"

// Collects every debug-output line while it lives.
class LogCapture {
 public:
  LogCapture() {
    // The sink captures this, so it stays in use only until the destructor puts previous_ back.
    previous_ = platform::SetDebugSink([this](std::string_view text) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.emplace_back(text);
      }
      // Notifies after unlocking, so a woken waiter can take the mutex at once.
      cv_.notify_all();
    });
  }
  ~LogCapture() { platform::SetDebugSink(previous_); }

  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

  size_t Count(const std::string& line) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<size_t>(std::count(lines_.begin(), lines_.end(), line));
  }

  size_t CountPrefix(const std::string& prefix) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<size_t>(std::count_if(lines_.begin(), lines_.end(), [&](const std::string& l) {
      // On a line shorter than the prefix, compare checks only the line's own characters and
      // returns nonzero, so short lines never match; an empty prefix matches every line.
      return l.compare(0, prefix.size(), prefix) == 0;
    }));
  }

  // Waits (bounded, so a broken build fails instead of hanging) until
  // `times` lines begin with `prefix`.
  bool WaitForPrefix(const std::string& prefix, size_t times = 1,
                     std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate recounts all lines on each wake-up; the call returns false if the limit passes
    // first.
    return cv_.wait_for(lock, limit, [&] {
      return static_cast<size_t>(std::count_if(lines_.begin(), lines_.end(), [&](const std::string& l) {
               return l.compare(0, prefix.size(), prefix) == 0;
             })) >= times;
    });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
  platform::DebugSink previous_;
};

#endif  // CRASH_REPORT_TESTS_SUPPORT_LOG_CAPTURE_H_
