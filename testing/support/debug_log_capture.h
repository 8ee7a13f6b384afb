#ifndef TESTING_SUPPORT_DEBUG_LOG_CAPTURE_H_
#define TESTING_SUPPORT_DEBUG_LOG_CAPTURE_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "platform/debug_output.h"

namespace testing_support {

// Collects every debug-output line, from any thread, while it lives; the sink
// it replaced is back when it goes.
class DebugLogCapture {
 public:
  DebugLogCapture();
  ~DebugLogCapture();
  DebugLogCapture(const DebugLogCapture&) = delete;
  DebugLogCapture& operator=(const DebugLogCapture&) = delete;

  std::vector<std::string> Lines() const;
  // The lines so far; the capture starts empty again.
  std::vector<std::string> Take();
  void Clear();

  bool Contains(const std::string& line) const;
  bool ContainsPart(const std::string& part) const;
  size_t Count(const std::string& line) const;
  size_t CountPrefix(const std::string& prefix) const;

  // Waits until `times` lines begin with `prefix`; the bound only keeps a
  // broken build from hanging.
  bool WaitForPrefix(const std::string& prefix, size_t times = 1,
                     std::chrono::seconds limit = std::chrono::seconds(20));

 private:
  size_t CountPrefixLocked(const std::string& prefix) const;

  mutable std::mutex mutex_;
  std::condition_variable added_;
  std::vector<std::string> lines_;
  platform::DebugSink previous_;
};

}  // namespace testing_support

#endif  // TESTING_SUPPORT_DEBUG_LOG_CAPTURE_H_
