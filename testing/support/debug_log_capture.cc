/*
 * Swaps the platform debug sink for a lambda that appends each line under the mutex and wakes
 * waiters, and puts the saved sink back on destruction. Every query copies or counts under that
 * same mutex, and WaitForPrefix sleeps on the condition variable until enough lines match.
 */
#include "testing/support/debug_log_capture.h"

#include <algorithm>
#include <utility>

namespace testing_support {

DebugLogCapture::DebugLogCapture() {
  previous_ = platform::SetDebugSink([this](std::string_view text) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.emplace_back(text);
    }
    // Notifies after the lock is released, so a woken WaitForPrefix can take the mutex at once.
    added_.notify_all();
  });
}

DebugLogCapture::~DebugLogCapture() { platform::SetDebugSink(std::move(previous_)); }

std::vector<std::string> DebugLogCapture::Lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

std::vector<std::string> DebugLogCapture::Take() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The exchange hands out the lines and empties the capture under one lock, so no line lands
  // between the two steps.
  return std::exchange(lines_, {});
}

void DebugLogCapture::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.clear();
}

bool DebugLogCapture::Contains(const std::string& line) const { return Count(line) > 0; }

bool DebugLogCapture::ContainsPart(const std::string& part) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

size_t DebugLogCapture::Count(const std::string& line) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<size_t>(std::count(lines_.begin(), lines_.end(), line));
}

size_t DebugLogCapture::CountPrefix(const std::string& prefix) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return CountPrefixLocked(prefix);
}

bool DebugLogCapture::WaitForPrefix(const std::string& prefix, size_t times,
                                    std::chrono::seconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Returns false when the limit passes first, for example with times 2 and only one matching line
  // after 20 seconds.
  return added_.wait_for(lock, limit, [&] { return CountPrefixLocked(prefix) >= times; });
}

size_t DebugLogCapture::CountPrefixLocked(const std::string& prefix) const {
  return static_cast<size_t>(std::count_if(lines_.begin(), lines_.end(), [&](const std::string& l) {
    // An empty prefix counts every line.
    return l.compare(0, prefix.size(), prefix) == 0;
  }));
}

}  // namespace testing_support
