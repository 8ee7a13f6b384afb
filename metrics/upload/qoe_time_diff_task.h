#ifndef METRICS_UPLOAD_QOE_TIME_DIFF_TASK_H_
#define METRICS_UPLOAD_QOE_TIME_DIFF_TASK_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "metrics/qoe_data_collect_pool.h"
#include "metrics/qoe_data_handle_base_task.h"
#include "metrics/task_loop.h"

namespace qoe {

// What one autoconf answer says.
struct AutoconfAnswer {
  bool success = false;
  std::optional<int64_t> tm2;  // server receive time
  std::optional<int64_t> tm3;  // server send time
  std::optional<int32_t> uploadType;
};

// At every start asks the autoconf service, on its own loop, for the server's
// clock and the upload mode; pushes the clock offset as the sample "diff".
class QoETimeDiffTask final : public QoEDataHandleBaseTask<QoEDataCollectPool, QoEDataCollectPool>,
                              public std::enable_shared_from_this<QoETimeDiffTask> {
 public:
  // `firstHost` picks the first autoconf host, else the second.
  explicit QoETimeDiffTask(bool firstHost);
  ~QoETimeDiffTask();

  void start() override;
  void stop() override;

  void setCollectPool(std::shared_ptr<QoEDataCollectPool> pool);
  void releaseCollectPool();

  // Up to three requests; pushes one "diff" sample and returns the offset.
  int64_t execute();

  // Reads an answer; a parse error or a "status" text other than "OK" is a
  // failure. Members of another type than expected are left out.
  static AutoconfAnswer parseAutoconf(const std::string& answer);
  // ((t2 - t1) + (t3 - t4)) / 2, truncated toward zero, kept within 64 bits.
  static int64_t computeOffset(int64_t t1, int64_t t2, int64_t t3, int64_t t4);

  // Lets the loop go (the library unloads).
  void dropLoop() { timer_.dropLoop(); }

 private:
  const bool firstHost_;
  TaskTimer timer_;
  std::mutex poolMutex_;
  std::shared_ptr<QoEDataCollectPool> collectPool_;
};

}  // namespace qoe

#endif  // METRICS_UPLOAD_QOE_TIME_DIFF_TASK_H_
