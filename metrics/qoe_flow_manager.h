#ifndef METRICS_QOE_FLOW_MANAGER_H_
#define METRICS_QOE_FLOW_MANAGER_H_

#include <cstdint>
#include <string>

#include "metrics/qoe_event_collect_pool.h"

namespace qoe {

// The hash that mixes the user and device ids into a trace id.
uint32_t eventHash(const std::string& text, uint32_t seed);

// A generator of integers 0 to 32767 fixed by its seed.
class TraceRandom {
 public:
  void seed(uint32_t seed) { state_ = seed; }
  uint32_t next() {
    state_ = state_ * 1103515245u + 12345u;
    return (state_ / 65536u) % 32768u;
  }

 private:
  uint32_t state_ = 1;
};

// Tracks the attempts to enter a room: each enter-room start draws a new trace
// id (also entered as the sample "trace_id"); the failed and succeed events
// that follow carry the time since that start. Every event becomes an event
// record. Runs on the entrance's loop only.
class QoeFlowManager final : public QoEEventCollectPool {
 public:
  QoeFlowManager() = default;

  virtual void onEvent(const std::string& eventId, int32_t code, int64_t tm,
                       const std::string& info, const std::string& type);

  int64_t traceId() const { return traceId_; }
  int64_t enterTime() const { return enterTime_; }

 private:
  int64_t enterTime_ = -1;
  int64_t traceId_ = 0;
  TraceRandom random_;
};

}  // namespace qoe

#endif  // METRICS_QOE_FLOW_MANAGER_H_
