#ifndef METRICS_TESTS_SUPPORT_QUIET_CONFIG_H_
#define METRICS_TESTS_SUPPORT_QUIET_CONFIG_H_

#include "metrics/qoe_config.h"

namespace metrion_testing {

// Capture off, plain http, and periods that never come due in a test: only
// what a test does itself makes the library work.
inline QoEConfig quietConfig() {
  QoEConfig config;
  config.captureEnabled = false;
  config.useHttps = false;
  config.handleIntervalSec = 100000;
  config.uploadIntervalSec = 100000;
  config.eventUploadIntervalSec = 100000;
  return config;
}

}  // namespace metrion_testing

#endif  // METRICS_TESTS_SUPPORT_QUIET_CONFIG_H_
