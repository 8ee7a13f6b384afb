/*
 * Keeps a bounded in-memory queue of record lines, backed by a staging file that carries records
 * across runs. The first flush or dump merges the file's newest lines in front of the queue and
 * empties the file. Dump writes the whole queue back, and the destructor calls it. Flushes take
 * batches from the front under the queue lock and send them under the send lock. On failure, the
 * newest part of a batch may be put back at the front.
 */
#include "common/util/analytics/default_consumer.h"

#include <fcntl.h>
#include <unistd.h>
#include <ext/stdio_filebuf.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <istream>
#include <iterator>
#include <vector>

#include "common/util/analytics/request_body.h"
#include "common/util/analytics/staging_lines.h"
#include "platform/regular_file.h"
#include "platform/write_all.h"

namespace analytics {

DefaultConsumer::DefaultConsumer(std::string collector_url, std::string staging_file_path,
                                 size_t limit, std::chrono::milliseconds send_timeout)
    : staging_file_path_(std::move(staging_file_path)),
      limit_(limit),
      sender_(std::move(collector_url), send_timeout) {}

DefaultConsumer::~DefaultConsumer() { Dump(); }

void DefaultConsumer::Send(std::string record) {
  std::lock_guard<std::mutex> lock(queue_mutex_);
  // With limit 100 and 100 queued, the 101st push drops the front, which is the oldest record; a
  // limit of 0 keeps nothing.
  queue_.push_back(std::move(record));
  while (queue_.size() > limit_) queue_.pop_front();
}

bool DefaultConsumer::Flush() {
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    LoadStagingFileLocked();
  }
  bool ok = true;
  while (ok && queued_count() > 0) ok = SendBatch(kMaxBatchRecords, false);
  return ok;
}

bool DefaultConsumer::FlushPart(size_t count, bool drop_failed_batch) {
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    LoadStagingFileLocked();
  }
  bool ok = true;
  // The count is fixed at the start, so records sent in during the flush are not counted. With
  // count 70, the batches are 30, 30 and 10.
  size_t left = std::min(count, queued_count());
  while (ok && left > 0) {
    const size_t batch = std::min(left, kMaxBatchRecords);
    ok = SendBatch(batch, drop_failed_batch);
    left -= batch;
  }
  return ok;
}

void DefaultConsumer::Clear() {
  std::lock_guard<std::mutex> lock(queue_mutex_);
  queue_.clear();
  const int fd = platform::OpenRegularFile(staging_file_path_, O_WRONLY | O_CREAT | O_TRUNC);
  // O_TRUNC empties the file. The unread flag is left as it is, so a later load reads the empty
  // file.
  if (fd >= 0) ::close(fd);
}

void DefaultConsumer::Dump() {
  std::lock_guard<std::mutex> lock(queue_mutex_);
  LoadStagingFileLocked();
  WriteQueueToStagingFileLocked();
}

size_t DefaultConsumer::queued_count() const {
  std::lock_guard<std::mutex> lock(queue_mutex_);
  return queue_.size();
}

int DefaultConsumer::last_status() const {
  std::lock_guard<std::mutex> lock(send_mutex_);
  return sender_.last_status();
}

void DefaultConsumer::LoadStagingFileLocked() {
  // The file is merged only once per consumer, so lines other processes write later are not read
  // back by this one.
  if (!staging_file_unread_) return;
  staging_file_unread_ = false;
  // Created when missing (a missing file reads as empty), and emptied also
  // when the queue is full and nothing is read.
  const int fd = platform::OpenRegularFile(staging_file_path_, O_RDWR | O_CREAT);
  if (fd < 0) return;
  __gnu_cxx::stdio_filebuf<char> file(fd, std::ios::in | std::ios::binary);  // closes fd
  // Staged lines are older than anything queued, so they go to the front. With limit 100 and 80
  // queued, at most the 20 newest staged lines are read.
  if (queue_.size() < limit_) {
    // Keep only the newest lines that fit.
    std::istream in(&file);
    std::deque<std::string> newest = ReadNewestStagingLines(in, limit_ - queue_.size());
    queue_.insert(queue_.begin(), std::make_move_iterator(newest.begin()),
                  std::make_move_iterator(newest.end()));
  }
  // ftruncate works on the descriptor the filebuf still owns, and is retried when a signal
  // interrupts it.
  while (::ftruncate(fd, 0) != 0 && errno == EINTR) {
  }
}

void DefaultConsumer::WriteQueueToStagingFileLocked() {
  // O_TRUNC comes first, so the file ends up holding exactly the queue, one record per line,
  // oldest first.
  const int fd = platform::OpenRegularFile(staging_file_path_, O_WRONLY | O_CREAT | O_TRUNC);
  if (fd < 0) return;
  std::string text;
  for (const auto& record : queue_) text.append(record).push_back('\n');
  platform::WriteAll(fd, text.data(), text.size());
  ::close(fd);
}

bool DefaultConsumer::SendBatch(size_t max_records, bool drop_failed_batch) {
  // Taken before the queue lock and held through the send, so batches leave in queue order and one
  // send finishes before the next takes records.
  std::lock_guard<std::mutex> send_lock(send_mutex_);
  std::vector<std::string> records;
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    const size_t n = std::min(max_records, queue_.size());
    records.assign(std::make_move_iterator(queue_.begin()),
                   std::make_move_iterator(queue_.begin() + n));
    // The batch leaves the queue before sending, so Send calls from other threads are not held up
    // by the network.
    queue_.erase(queue_.begin(), queue_.begin() + n);
  }
  if (records.empty()) return true;

  bool sent = false;
  if (auto body = BuildRequestBody(BuildBatch(records))) {
    sent = sender_.Send(*body);
  } else {
    // A body that cannot be built counts as a failed send with status 0.
    sender_.set_last_status(HttpSender::kStatusNotSent);
  }
  if (sent) return true;

  std::printf("reportsdk send error code : %d\n", sender_.last_status());
  std::fflush(stdout);
  if (!drop_failed_batch) {
    // Put back the newest records of the batch, as many as fit below the limit.
    std::lock_guard<std::mutex> lock(queue_mutex_);
    // Records that arrived meanwhile keep their place. With limit 100, 95 queued and a failed
    // batch of 30, only the batch's last 5 go back.
    const size_t room = limit_ > queue_.size() ? limit_ - queue_.size() : 0;
    const size_t keep = std::min(room, records.size());
    queue_.insert(queue_.begin(), std::make_move_iterator(records.end() - keep),
                  std::make_move_iterator(records.end()));
  }
  return false;
}

}  // namespace analytics
