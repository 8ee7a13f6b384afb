#ifndef METRICS_UPLOAD_UPLOAD_RUNNER_H_
#define METRICS_UPLOAD_UPLOAD_RUNNER_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "metrics/record_list.h"
#include "metrics/task_loop.h"

namespace qoe {

// A record source behind its own lock, shared by a task and its runner.
template <typename Source>
class SourceSlot {
 public:
  void set(std::shared_ptr<Source> source) {
    std::lock_guard<std::mutex> lock(mutex_);
    source_ = std::move(source);
  }
  // Takes the source's list, then empties the source: a record pushed before
  // the clear is in the batch, one pushed after it waits for the next. A stop
  // takes on the host thread while a tick may take on the loop; one take at a
  // time, or both would get the same list and the records pushed between
  // their two clears would be dropped.
  std::shared_ptr<RecordList> takeBatch() {
    std::shared_ptr<Source> source;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      source = source_;
    }
    if (!source) return nullptr;
    std::lock_guard<std::mutex> take(takeMutex_);
    std::shared_ptr<RecordList> batch = source->records();
    source->clear();
    return batch;
  }

 private:
  std::mutex mutex_;
  std::mutex takeMutex_;
  std::shared_ptr<Source> source_;
};

// What tells the two upload tasks apart.
struct UploadRoute {
  const char* loopName;
  const char* path;
  const char* testPath;
  const char* tag;
  int32_t (*periodSec)();
};

// The tick chain and the sending shared by the two upload tasks. Every tick
// takes the whole batch of its source and sends it with at most three
// attempts; stop takes what is left at once and sends it from the loop of the
// run that ends, which stays alive until that final upload is done.
class UploadRunner : public std::enable_shared_from_this<UploadRunner> {
 public:
  // `takeBatch` hands over the source's records and leaves it empty.
  UploadRunner(UploadRoute route, std::function<std::shared_ptr<RecordList>()> takeBatch);

  void start();
  void stop();
  void pause();
  void resume();

  // Waits until everything posted to the loop so far has run (the final
  // upload included), until `deadline` at the latest, then lets the loop go.
  void drainAndDropLoop(std::chrono::steady_clock::time_point deadline);

  // The URL of an attempt under the current configuration and upload type.
  std::string uploadUrl() const;
  // Sends one body with up to three attempts; true when accepted.
  bool upload(const std::string& body) const;

 private:
  void schedule(uint64_t generation);
  void tick(uint64_t generation);
  void send(const std::shared_ptr<RecordList>& batch) const;

  const UploadRoute route_;
  const std::function<std::shared_ptr<RecordList>()> takeBatch_;
  TaskTimer timer_;
};

}  // namespace qoe

#endif  // METRICS_UPLOAD_UPLOAD_RUNNER_H_
