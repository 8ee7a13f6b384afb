#ifndef METRICS_METRION_LOG_H_
#define METRICS_METRION_LOG_H_

#include <string>

namespace qoe {

// Implemented by the host. The library calls only logError and logInfo; the
// two operations before them belong to the host's side of the interface.
class MetrionLog {
 public:
  virtual ~MetrionLog() = default;
  virtual void logDebug(const std::string& /*tag*/, const std::string& /*message*/) {}
  virtual void logWarning(const std::string& /*tag*/, const std::string& /*message*/) {}
  virtual void logError(const std::string& tag, const std::string& message) = 0;
  virtual void logInfo(const std::string& tag, const std::string& message) = 0;
};

}  // namespace qoe

#endif  // METRICS_METRION_LOG_H_
