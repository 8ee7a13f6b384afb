#ifndef METRICS_QOE_EVENT_COLLECT_POOL_H_
#define METRICS_QOE_EVENT_COLLECT_POOL_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "metrics/qoe_data_collect_pool.h"
#include "metrics/record_list.h"

namespace qoe {

// The event records waiting for upload. push builds the 24-key record of one
// classroom event, taking the common fields from the collect pool while it
// holds its own lock (the one lock order: event pool, then collect pool).
class QoEEventCollectPool : public std::enable_shared_from_this<QoEEventCollectPool> {
 public:
  QoEEventCollectPool();
  virtual ~QoEEventCollectPool();
  QoEEventCollectPool(const QoEEventCollectPool&) = delete;
  QoEEventCollectPool& operator=(const QoEEventCollectPool&) = delete;

  virtual void push(const std::string& eventId, int32_t code, int64_t tm, const std::string& info,
                    const std::string& type, int64_t traceId, const std::string& duration);

  std::shared_ptr<RecordList> records();
  void clear();
  void resetSeq();
  void setCollectPool(std::shared_ptr<QoEDataCollectPool> pool);
  void releaseCollectPool();

 protected:
  std::shared_ptr<QoEDataCollectPool> collectPool();

 private:
  std::mutex poolMutex_;
  std::shared_ptr<QoEDataCollectPool> collectPool_;
  std::mutex pushMutex_;
  RecordQueue queue_;
};

}  // namespace qoe

#endif  // METRICS_QOE_EVENT_COLLECT_POOL_H_
