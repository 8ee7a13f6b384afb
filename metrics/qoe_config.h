#ifndef METRICS_QOE_CONFIG_H_
#define METRICS_QOE_CONFIG_H_

#include <cstddef>
#include <cstdint>

// The configuration a host fills and hands to the library by pointer. Its
// layout is part of the library's binary interface.
struct QoEConfig {
  bool testEnvironment = false;  // uploads go to the test topics
  bool captureEnabled = true;  // start and stop also drive app and device capture
  bool autoconfHostFlag = true;  // first autoconf host when set, second when clear
  bool useHttps = true;  // https while the upload type is 1
  bool verboseLog = false;  // console lines on standard output
  int32_t uploadIntervalSec = 60;
  int32_t captureIntervalSec = 2;
  int32_t handleIntervalSec = 10;
  int32_t eventUploadIntervalSec = 60;
};

static_assert(sizeof(QoEConfig) == 24, "QoEConfig layout is fixed");
static_assert(offsetof(QoEConfig, verboseLog) == 4, "QoEConfig layout is fixed");
static_assert(offsetof(QoEConfig, uploadIntervalSec) == 8, "QoEConfig layout is fixed");
static_assert(offsetof(QoEConfig, eventUploadIntervalSec) == 20, "QoEConfig layout is fixed");

#endif  // METRICS_QOE_CONFIG_H_
