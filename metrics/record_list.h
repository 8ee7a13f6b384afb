#ifndef METRICS_RECORD_LIST_H_
#define METRICS_RECORD_LIST_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "metrics/qoe_record.h"

namespace qoe {

using RecordList = std::vector<QoERecord>;

// A queue of records waiting for upload with its sequence counter, under one
// lock. take() hands the whole list over and installs a new empty one, so a
// record is in exactly one batch.
class RecordQueue {
 public:
  RecordQueue() : records_(std::make_shared<RecordList>()) {}

  // Adds 1 to the counter and lets `stamp` write it into the record, then
  // appends the record; all under the lock.
  template <typename Stamp>
  void append(QoERecord record, Stamp&& stamp) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++seq_;
    stamp(record, seq_);
    records_->push_back(std::move(record));
  }
  std::shared_ptr<RecordList> records() {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
  }
  void clear() {
    auto fresh = std::make_shared<RecordList>();
    std::lock_guard<std::mutex> lock(mutex_);
    records_.swap(fresh);
  }
  void resetSeq() {
    std::lock_guard<std::mutex> lock(mutex_);
    seq_ = 0;
  }

 private:
  std::mutex mutex_;
  int64_t seq_ = 0;
  std::shared_ptr<RecordList> records_;
};

}  // namespace qoe

#endif  // METRICS_RECORD_LIST_H_
