#ifndef METRICS_QOE_DATA_COLLECT_POOL_H_
#define METRICS_QOE_DATA_COLLECT_POOL_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "metrics/qoe_record.h"

namespace qoe {

// True for the 17 keys whose samples cover one aggregation period.
bool isPeriodKey(const std::string& key);

// The library's one sample store: 64-bit integer, double and text samples by
// key, each kind apart. Once per period handleCollectData turns the samples
// into an av record and empties the period keys; every other key carries its
// last value over. Safe to call from any thread; it never takes another lock
// while it holds its own.
class QoEDataCollectPool : public std::enable_shared_from_this<QoEDataCollectPool> {
 public:
  QoEDataCollectPool();
  ~QoEDataCollectPool();
  QoEDataCollectPool(const QoEDataCollectPool&) = delete;
  QoEDataCollectPool& operator=(const QoEDataCollectPool&) = delete;

  void pushInt64(const std::string& key, int64_t value);
  void pushDouble(const std::string& key, double value);
  void pushString(const std::string& key, const std::string& value);
  void clear();

  // The 63 aggregated keys of an av record; the record pool stamps the rest.
  std::shared_ptr<QoERecord> handleCollectData();

  // Last sample of a key since the last clear: 0, 0.0 or empty without one.
  int64_t lastInt64(const std::string& key);
  double lastDouble(const std::string& key);
  std::string lastString(const std::string& key);

 private:
  // Only the last sample of a key outside the period keys is ever read, so
  // such a key keeps just that one: its list does not grow over a run.
  template <typename T>
  struct Samples {
    bool period = false;
    std::vector<T> values;
  };
  template <typename T>
  using SampleMap = std::unordered_map<std::string, Samples<T>>;

  template <typename T>
  static void append(SampleMap<T>& map, const std::string& key, T value);
  template <typename T>
  static T lastOf(const SampleMap<T>& map, const std::string& key);
  template <typename T>
  static std::vector<T> takePeriod(SampleMap<T>& map, const char* key);
  template <typename T>
  static void emptyPeriodKeys(SampleMap<T>& map);

  std::mutex mutex_;
  SampleMap<int64_t> int64Samples_;
  SampleMap<double> doubleSamples_;
  SampleMap<std::string> stringSamples_;
};

}  // namespace qoe

#endif  // METRICS_QOE_DATA_COLLECT_POOL_H_
