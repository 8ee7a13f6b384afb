/*
 * Builds one event record per push and queues it for upload with a sequence number. push copies
 * the common session fields, the line code and the diff from the attached collect pool. It then
 * derives the supplier code from the vendor and line code, adds the event's own fields and hands
 * the record to the RecordQueue, which stamps "seq" as it appends. The collect pool pointer is
 * only swapped and read under poolMutex_. records(), clear() and resetSeq() pass straight through
 * to the queue.
 */
#include "metrics/qoe_event_collect_pool.h"

#include <utility>

#include "metrics/console_line.h"
#include "metrics/qoe_key_names.h"
#include "metrics/sample_summary.h"

namespace qoe {

using namespace QoEKeyNames;

QoEEventCollectPool::QoEEventCollectPool() { consoleLine("创建QoEEventCollectPool\n"); }

QoEEventCollectPool::~QoEEventCollectPool() { consoleLine("释放QoEEventCollectPool\n"); }

void QoEEventCollectPool::push(const std::string& eventId, int32_t code, int64_t tm,
                               const std::string& info, const std::string& type, int64_t traceId,
                               const std::string& duration) {
  consoleLine("QoEEventCollectPool:数据入池: eventId=%s timeStamp=%lld status=%s\n",
              eventId.c_str(), static_cast<long long>(tm), info.c_str());
  // Copied out under poolMutex_ and kept as a local, so the pool stays alive for this whole push
  // even if releaseCollectPool runs at the same time; without a pool every copied string is empty
  // and the numbers are 0.
  std::shared_ptr<QoEDataCollectPool> pool = collectPool();
  // Held while the common fields are read, so that records are numbered in
  // the order their fields were taken.
  std::lock_guard<std::mutex> lock(pushMutex_);
  QoERecord record;
  for (const char* key : {kUid, kRole, kApp, kAppVersion, kAppBuildVersion, kOs, kOsVersion,
                          kPlatform, kDid, kRoom, kVendor}) {
    // The record starts empty, so each emplace sets its key exactly once and nothing is kept from
    // an earlier value.
    record.emplace(key, pool ? pool->lastString(key) : std::string());
  }
  record.emplace(kSdkVersion, kSdkVersionValue);
  record.emplace(kSty, kStyEvent);
  const int64_t lineCode = pool ? pool->lastInt64(kLineCode) : 0;
  record.emplace(kLineCode, formatInt64(lineCode));
  record.emplace(kSupplierCode,
                 formatInt64(supplierCode(record[kVendor],
                                          static_cast<int32_t>(static_cast<uint32_t>(lineCode)))));
  record.emplace(kDiff, formatInt64(pool ? pool->lastInt64(kDiff) : 0));
  record.emplace(kEventId, eventId);
  record.emplace(kEventCode, formatInt64(code));
  record.emplace(kTm, formatInt64(tm));
  record.emplace(kEventInfo, info);
  record.emplace(kType, type);
  record.emplace(kTraceId, formatInt64(traceId));
  record.emplace(kDuration, duration);
  // The seq number is added inside the queue's lock, so seq order matches the order in which
  // records enter the list, even across threads.
  queue_.append(std::move(record),
                [](QoERecord& r, int64_t seq) { r.emplace(kSeq, formatInt64(seq)); });
}

std::shared_ptr<RecordList> QoEEventCollectPool::records() { return queue_.records(); }

void QoEEventCollectPool::clear() { queue_.clear(); }

void QoEEventCollectPool::resetSeq() { queue_.resetSeq(); }

void QoEEventCollectPool::setCollectPool(std::shared_ptr<QoEDataCollectPool> pool) {
  std::lock_guard<std::mutex> lock(poolMutex_);
  collectPool_ = std::move(pool);
}

// Drops only this object's reference; a push that already took its copy finishes with that pool.
void QoEEventCollectPool::releaseCollectPool() { setCollectPool(nullptr); }

std::shared_ptr<QoEDataCollectPool> QoEEventCollectPool::collectPool() {
  std::lock_guard<std::mutex> lock(poolMutex_);
  return collectPool_;
}

}  // namespace qoe
