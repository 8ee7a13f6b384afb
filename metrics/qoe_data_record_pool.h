#ifndef METRICS_QOE_DATA_RECORD_POOL_H_
#define METRICS_QOE_DATA_RECORD_POOL_H_

#include <memory>

#include "metrics/record_list.h"

namespace qoe {

// The av records waiting for upload. push stamps "seq", "tm", "sty" and
// "sdk_version"; the upload task takes the list with records() and clear().
class QoEDataRecordPool : public std::enable_shared_from_this<QoEDataRecordPool> {
 public:
  QoEDataRecordPool();
  ~QoEDataRecordPool();
  QoEDataRecordPool(const QoEDataRecordPool&) = delete;
  QoEDataRecordPool& operator=(const QoEDataRecordPool&) = delete;

  void push(const std::shared_ptr<QoERecord>& record);
  std::shared_ptr<RecordList> records();
  void clear();
  void resetSeq();

 private:
  RecordQueue queue_;
};

}  // namespace qoe

#endif  // METRICS_QOE_DATA_RECORD_POOL_H_
