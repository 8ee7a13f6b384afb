#ifndef METRICS_METRION_ENTRANCE_H_
#define METRICS_METRION_ENTRANCE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "metrics/metrion_export.h"
#include "metrics/metrion_log.h"
#include "metrics/metrion_room_logic.h"
#include "metrics/qoe_config.h"

namespace qoe {

// The library's entrance. One instance per process, made by
// createMetrionEntranceInstance and kept until the library is unloaded.
class METRION_EXPORT MetrionEntrance {
 public:
  MetrionEntrance();
  MetrionEntrance(const MetrionEntrance& other);
  virtual ~MetrionEntrance();
  MetrionEntrance& operator=(const MetrionEntrance& other);

  virtual void enterInt(const std::string& key, int32_t value) = 0;
  virtual void enterInt64(const std::string& key, int64_t value) = 0;
  virtual void enterFloat(const std::string& key, float value) = 0;
  virtual void enterDouble(const std::string& key, double value) = 0;
  virtual void enterString(const std::string& key, const std::string& value) = 0;
  virtual void enterEvent(const std::string& eventId, int32_t code, const std::string& info,
                          const std::string& type) = 0;
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual void setLog(std::weak_ptr<MetrionLog> log) = 0;
  virtual std::shared_ptr<MetrionRoomLogic> getRoomLogic() = 0;

  // Copies a non-null configuration over the process-wide one, creates the
  // entrance at the first call and returns it.
  static std::shared_ptr<MetrionEntrance> createMetrionEntranceInstance(const QoEConfig* config);
  // The entrance, or empty before the first creation.
  static std::shared_ptr<MetrionEntrance> shareInstance();
};

}  // namespace qoe

extern "C" METRION_EXPORT qoe::MetrionEntrance* createMetrionEntrance(const QoEConfig* config);

#endif  // METRICS_METRION_ENTRANCE_H_
