#ifndef COMMON_UTIL_ANALYTICS_DEFAULT_CONSUMER_H_
#define COMMON_UTIL_ANALYTICS_DEFAULT_CONSUMER_H_

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

#include "common/util/analytics/http_sender.h"

namespace analytics {

// Records per request.
inline constexpr size_t kMaxBatchRecords = 30;

// The record queue (each entry one record's JSON, oldest first), bounded by
// `limit`, with its staging file and its sender. The staging file (one
// record per line) is read once, at the first flush, and emptied then. Every
// process of the program opens it: one that is a link or no regular file (a
// FIFO would block) is neither read, written nor emptied.
// Callable from any thread: one lock guards the queue, another makes sends
// strictly sequential.
class DefaultConsumer {
 public:
  DefaultConsumer(std::string collector_url, std::string staging_file_path, size_t limit,
                  std::chrono::milliseconds send_timeout = kDefaultSendTimeout);
  // Writes the queue to the staging file.
  ~DefaultConsumer();

  DefaultConsumer(const DefaultConsumer&) = delete;
  DefaultConsumer& operator=(const DefaultConsumer&) = delete;

  // Appends one record; when the queue then holds more than the limit, the
  // oldest is dropped.
  void Send(std::string record);

  // Sends batches from the front while records remain and the last send
  // succeeded; returns whether everything was sent.
  bool Flush();

  // Sends at most `count` records; a failed batch is dropped instead of put
  // back when `drop_failed_batch` is set. Returns whether all were sent.
  bool FlushPart(size_t count, bool drop_failed_batch);

  // Empties the queue and the staging file.
  void Clear();

  // Replaces the staging file's content with the whole queue.
  void Dump();

  size_t queued_count() const;
  int last_status() const;
  const std::string& collector_url() const { return sender_.collector_url(); }
  const std::string& staging_file_path() const { return staging_file_path_; }

 private:
  // Callers hold queue_mutex_.
  void LoadStagingFileLocked();
  void WriteQueueToStagingFileLocked();

  // Sends one batch of at most `max_records` from the front.
  bool SendBatch(size_t max_records, bool drop_failed_batch);

  const std::string staging_file_path_;
  const size_t limit_;

  mutable std::mutex queue_mutex_;
  std::deque<std::string> queue_;  // guarded by queue_mutex_
  bool staging_file_unread_ = true;  // guarded by queue_mutex_

  mutable std::mutex send_mutex_;
  HttpSender sender_;  // guarded by send_mutex_
};

}  // namespace analytics

#endif  // COMMON_UTIL_ANALYTICS_DEFAULT_CONSUMER_H_
