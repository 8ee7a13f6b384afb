/*
 * Keeps finished records in a numbered queue. As each record is appended, push stamps it with the
 * queue's sequence number, the wall-clock time, the av style and kSdkVersionValue. A null record
 * is dropped, and resetSeq restarts the numbering.
 */
#include "metrics/qoe_data_record_pool.h"

#include "metrics/console_line.h"
#include "metrics/qoe_clock.h"
#include "metrics/qoe_key_names.h"

namespace qoe {

using namespace QoEKeyNames;

QoEDataRecordPool::QoEDataRecordPool() { consoleLine("创建QoEDataRecordPool\n"); }

QoEDataRecordPool::~QoEDataRecordPool() { consoleLine("释放QoEDataRecordPool\n"); }

void QoEDataRecordPool::push(const std::shared_ptr<QoERecord>& record) {
  if (!record) return;
  consoleLine("QoEDataRecordPool:数据入池: ");
  queue_.append(*record, [](QoERecord& r, int64_t seq) {
    r[kSeq] = formatInt64(seq);
    r[kTm] = formatInt64(systemNowMs());
    r.emplace(kSty, kStyAv);
    r[kSdkVersion] = kSdkVersionValue;
  });
}

std::shared_ptr<RecordList> QoEDataRecordPool::records() { return queue_.records(); }

void QoEDataRecordPool::clear() {
  consoleLine("QoEDataRecordPool:清池\n");
  queue_.clear();
}

void QoEDataRecordPool::resetSeq() { queue_.resetSeq(); }

}  // namespace qoe
