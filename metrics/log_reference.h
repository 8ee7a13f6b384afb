#ifndef METRICS_LOG_REFERENCE_H_
#define METRICS_LOG_REFERENCE_H_

#include <memory>
#include <string>

#include "metrics/metrion_log.h"

namespace qoe {

// The host's log, held weakly. Each report takes a strong reference first and
// is skipped when the host's object is gone or was never set; the host's call
// is made outside the reference's lock, and anything it throws stays here.
void setLogReference(std::weak_ptr<MetrionLog> log);
void reportInfo(const std::string& tag, const std::string& message);
void reportError(const std::string& tag, const std::string& message);

}  // namespace qoe

#endif  // METRICS_LOG_REFERENCE_H_
