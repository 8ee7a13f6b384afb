#ifndef METRICS_METRION_H_
#define METRICS_METRION_H_

#include <cstdint>
#include <memory>

#include "metrics/metrion_export.h"
#include "metrics/metrion_log.h"
#include "metrics/qoe_config.h"

// The facade a host normally drives. It has no state of its own: every method
// works on the library's process-wide state, so copies behave alike. Every
// method but init does nothing before init. Null texts are taken as empty.
class METRION_EXPORT Metrion {
 public:
  void init(const QoEConfig* config);
  void setLog(std::weak_ptr<qoe::MetrionLog> log);
  void start();
  void stop();
  void uninit();
  void enterInt(const char* key, int32_t value);
  void enterInt64(const char* key, int64_t value);
  void enterFloat(const char* key, float value);
  void enterDouble(const char* key, double value);
  void enterString(const char* key, const char* value);
  void enterEvent(const char* eventId, int32_t code, const char* info, const char* type);
  Metrion& operator=(const Metrion& other);
  Metrion& operator=(Metrion&& other);
};

// The library's one facade object.
extern "C" METRION_EXPORT Metrion* createMetrion();

#endif  // METRICS_METRION_H_
