/*
 * Stores typed samples in three keyed maps behind one mutex and, once per period, turns them into
 * an av record. Each key is marked at its first push as a period key or not: period keys collect
 * every sample of the period, and the others keep only the newest. Under the lock,
 * handleCollectData takes the period lists, copies the last values and empties the period lists.
 * It builds the record after letting the lock go, grouping keys by the rule tables below.
 */
#include "metrics/qoe_data_collect_pool.h"

#include <cinttypes>
#include <cstring>
#include <utility>

#include "metrics/console_line.h"
#include "metrics/qoe_key_names.h"
#include "metrics/sample_summary.h"

namespace qoe {
namespace {

using namespace QoEKeyNames;

// These 17 keys start empty each period; each of them sits in exactly one rule group below, so
// handleCollectData takes them all.
constexpr const char* kPeriodKeys[] = {kVdd, kAdd, kAlp,        kAfp,        kUvf, kDvf,
                                       kVlp, kVfp, kVrfr,       kVrfl,       kUab, kDab,
                                       kUvb, kDvb, kAppusedmem, kDevfreemem, kVrd};

// Rule groups of the av record.
constexpr const char* kSumCountSeriesKeys[] = {kVdd, kVrd, kAdd};
constexpr const char* kAverageSeriesKeys[] = {kAlp, kAfp, kVlp, kVfp};
constexpr const char* kSumKeys[] = {kUvf, kDvf, kVrfr, kVrfl};
constexpr const char* kSumSeriesKeys[] = {kUab, kDab, kUvb, kDvb};
constexpr const char* kDoubleAverageKeys[] = {kAppusedmem, kDevfreemem};
// These keys carry their last value from period to period; kLineCode here and kVendor among the
// strings also feed the supplier code.
constexpr const char* kLastInt64Keys[] = {kDiff, kAsmp, kCt, kLineCode, kSrr, kTraceId};
constexpr const char* kLastDoubleKeys[] = {kEle, kCpu, kAovolume};
constexpr const char* kLastStringKeys[] = {
    kOs,         kVendor, kOsVersion, kPlatform, kDid,  kApp,  kAppVersion, kAppBuildVersion,
    kSdkVersion, kUid,    kRole,      kRoom,     kNet,  kWifi, kUip,        kAep,
    kVep,        kSep,    kVrrl,      kVrrr,     kVrcl, kVrul};

// Gives the array size at compile time, so each local array in handleCollectData has one slot per
// key of its table.
template <size_t N>
constexpr size_t countOf(const char* const (&)[N]) {
  return N;
}

}  // namespace

// A linear search over 17 entries, run only when a key first appears in a map, not for every
// sample.
bool isPeriodKey(const std::string& key) {
  for (const char* period : kPeriodKeys) {
    if (key == period) return true;
  }
  return false;
}

QoEDataCollectPool::QoEDataCollectPool() { consoleLine("创建QoEDataCollectPool\n"); }

QoEDataCollectPool::~QoEDataCollectPool() { consoleLine("释放QoEDataCollectPool\n"); }

template <typename T>
void QoEDataCollectPool::append(SampleMap<T>& map, const std::string& key, T value) {
  auto found = map.find(key);
  if (found == map.end()) {
    // The period flag is set once, when the key first appears in this map; takePeriod and
    // emptyPeriodKeys keep the entry, and only clear removes it.
    found = map.emplace(key, Samples<T>{isPeriodKey(key), {}}).first;
  }
  Samples<T>& samples = found->second;
  // A non-period key drops its previous value and so holds at most one sample: pushing kOs twice
  // leaves only the second value.
  if (!samples.period) samples.values.clear();
  samples.values.push_back(std::move(value));
}

template <typename T>
T QoEDataCollectPool::lastOf(const SampleMap<T>& map, const std::string& key) {
  auto found = map.find(key);
  // A missing key and an emptied period list both give T(), which is 0, 0.0 or empty text.
  if (found == map.end() || found->second.values.empty()) return T();
  return found->second.values.back();
}

template <typename T>
std::vector<T> QoEDataCollectPool::takePeriod(SampleMap<T>& map, const char* key) {
  std::vector<T> taken;
  auto found = map.find(key);
  // The swap hands the samples over without copying and leaves the map's list empty.
  if (found != map.end()) taken.swap(found->second.values);
  return taken;
}

template <typename T>
void QoEDataCollectPool::emptyPeriodKeys(SampleMap<T>& map) {
  for (auto& entry : map) {
    // This also empties period keys pushed under another type, such as a period key sent as text,
    // which no rule group takes.
    if (entry.second.period) entry.second.values.clear();
  }
}

void QoEDataCollectPool::pushInt64(const std::string& key, int64_t value) {
  consoleLine("QoEDataCollectPool:数据入池: %s - %lld\n", key.c_str(),
              static_cast<long long>(value));
  std::lock_guard<std::mutex> lock(mutex_);
  // The console line is printed before the lock is taken, so printing never holds up other
  // pushers.
  append(int64Samples_, key, value);
}

void QoEDataCollectPool::pushDouble(const std::string& key, double value) {
  consoleLine("QoEDataCollectPool:数据入池: %s - %f\n", key.c_str(), value);
  std::lock_guard<std::mutex> lock(mutex_);
  append(doubleSamples_, key, value);
}

void QoEDataCollectPool::pushString(const std::string& key, const std::string& value) {
  consoleLine("QoEDataCollectPool:数据入池: %s - %s\n", key.c_str(), value.c_str());
  std::lock_guard<std::mutex> lock(mutex_);
  append(stringSamples_, key, value);
}

void QoEDataCollectPool::clear() {
  consoleLine("QoEDataCollectPool:清池\n");
  std::lock_guard<std::mutex> lock(mutex_);
  // Removing the entries means each key's period flag is decided afresh at its next push.
  int64Samples_.clear();
  doubleSamples_.clear();
  stringSamples_.clear();
}

int64_t QoEDataCollectPool::lastInt64(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastOf(int64Samples_, key);
}

double QoEDataCollectPool::lastDouble(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastOf(doubleSamples_, key);
}

std::string QoEDataCollectPool::lastString(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastOf(stringSamples_, key);
}

std::shared_ptr<QoERecord> QoEDataCollectPool::handleCollectData() {
  consoleLine("QoEDataCollectPool:处理收集池数据\n");
  // Under the lock the period samples are taken out and the last values
  // copied; the series are formatted after the lock is let go, so the host's
  // media callbacks that push meanwhile wait only for the copying.
  std::vector<int64_t> sumCountSeries[countOf(kSumCountSeriesKeys)];
  std::vector<int64_t> averageSeries[countOf(kAverageSeriesKeys)];
  std::vector<int64_t> sums[countOf(kSumKeys)];
  std::vector<int64_t> sumSeries[countOf(kSumSeriesKeys)];
  std::vector<double> doubleAverages[countOf(kDoubleAverageKeys)];
  int64_t lastInt64s[countOf(kLastInt64Keys)];
  double lastDoubles[countOf(kLastDoubleKeys)];
  std::string lastStrings[countOf(kLastStringKeys)];
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < countOf(kSumCountSeriesKeys); ++i)
      sumCountSeries[i] = takePeriod(int64Samples_, kSumCountSeriesKeys[i]);
    for (size_t i = 0; i < countOf(kAverageSeriesKeys); ++i)
      averageSeries[i] = takePeriod(int64Samples_, kAverageSeriesKeys[i]);
    for (size_t i = 0; i < countOf(kSumKeys); ++i) sums[i] = takePeriod(int64Samples_, kSumKeys[i]);
    for (size_t i = 0; i < countOf(kSumSeriesKeys); ++i)
      sumSeries[i] = takePeriod(int64Samples_, kSumSeriesKeys[i]);
    for (size_t i = 0; i < countOf(kDoubleAverageKeys); ++i)
      doubleAverages[i] = takePeriod(doubleSamples_, kDoubleAverageKeys[i]);
    // Keys with no sample read as 0, 0.0 or empty, so every record carries all 63 keys.
    for (size_t i = 0; i < countOf(kLastInt64Keys); ++i)
      lastInt64s[i] = lastOf(int64Samples_, kLastInt64Keys[i]);
    for (size_t i = 0; i < countOf(kLastDoubleKeys); ++i)
      lastDoubles[i] = lastOf(doubleSamples_, kLastDoubleKeys[i]);
    for (size_t i = 0; i < countOf(kLastStringKeys); ++i)
      lastStrings[i] = lastOf(stringSamples_, kLastStringKeys[i]);
    consoleLine("QoEDataCollectPool:清理深层数据\n");
    // Emptying happens under the same lock as the takes, so no sample pushed in between can be
    // wiped unread.
    emptyPeriodKeys(int64Samples_);
    emptyPeriodKeys(doubleSamples_);
    emptyPeriodKeys(stringSamples_);
  }

  auto record = std::make_shared<QoERecord>();
  QoERecord& r = *record;
  for (size_t i = 0; i < countOf(kSumCountSeriesKeys); ++i) {
    const std::string key = kSumCountSeriesKeys[i];
    auto summary = summarizeInt64Samples(sumCountSeries[i]);
    r.emplace(key, formatInt64(summary.sum));
    // Each of these keys yields three entries: kVdd gives its sum, its name plus t for the count,
    // and its name plus s for the series.
    r.emplace(key + "t", formatInt64(summary.count));
    r.emplace(key + "s", std::move(summary.series));
  }
  for (size_t i = 0; i < countOf(kAverageSeriesKeys); ++i) {
    const std::string key = kAverageSeriesKeys[i];
    auto summary = summarizeInt64Samples(averageSeries[i]);
    r.emplace(key, formatInt64(summary.avg));
    r.emplace(key + "s", std::move(summary.series));
  }
  for (size_t i = 0; i < countOf(kSumKeys); ++i) {
    r.emplace(kSumKeys[i], formatInt64(summarizeInt64Samples(sums[i]).sum));
  }
  for (size_t i = 0; i < countOf(kSumSeriesKeys); ++i) {
    const std::string key = kSumSeriesKeys[i];
    auto summary = summarizeInt64Samples(sumSeries[i]);
    r.emplace(key, formatInt64(summary.sum));
    r.emplace(key + "s", std::move(summary.series));
  }
  for (size_t i = 0; i < countOf(kDoubleAverageKeys); ++i) {
    r.emplace(kDoubleAverageKeys[i], formatDouble(summarizeDoubleSamples(doubleAverages[i]).avg));
  }
  int64_t lineCode = 0;
  for (size_t i = 0; i < countOf(kLastInt64Keys); ++i) {
    // The line code and the vendor are found by name, so reordering their tables keeps the
    // supplier code right.
    if (std::strcmp(kLastInt64Keys[i], kLineCode) == 0) lineCode = lastInt64s[i];
    r.emplace(kLastInt64Keys[i], formatInt64(lastInt64s[i]));
  }
  std::string vendor;
  for (size_t i = 0; i < countOf(kLastStringKeys); ++i) {
    if (std::strcmp(kLastStringKeys[i], kVendor) == 0) vendor = lastStrings[i];
  }
  // Keeps the low 32 bits of the line code, read as signed, so 4294967297 becomes 1.
  r.emplace(kSupplierCode, formatInt64(supplierCode(
                               vendor, static_cast<int32_t>(static_cast<uint32_t>(lineCode)))));
  for (size_t i = 0; i < countOf(kLastDoubleKeys); ++i) {
    r.emplace(kLastDoubleKeys[i], formatDouble(lastDoubles[i]));
  }
  for (size_t i = 0; i < countOf(kLastStringKeys); ++i) {
    r.emplace(kLastStringKeys[i], std::move(lastStrings[i]));
  }
  return record;
}

}  // namespace qoe
