#ifndef SUBPROCESS_HOMEWORK_ZIP_WRITE_POOL_H_
#define SUBPROCESS_HOMEWORK_ZIP_WRITE_POOL_H_

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "subprocess/homework/zip_entry_writer.h"

// A few threads writing the file entries of one archive. Jobs are posted
// in archive order; a thread takes the next one, so entries of different
// paths are written side by side, and entries of one path one after the
// other. The poster keeps folders it makes in order with files by asking
// whether a path is still pending and draining first.
class ZipWritePool {
 public:
  // At most `max_threads` threads (at least one), started as jobs wait.
  ZipWritePool(int archive_fd, int max_threads);
  // Waits for the jobs posted and stops the threads.
  ~ZipWritePool();
  ZipWritePool(const ZipWritePool&) = delete;
  ZipWritePool& operator=(const ZipWritePool&) = delete;

  // Posts a job for the file that `key` names; waits while many are queued,
  // and first for every job posted when one for that file is pending.
  void Post(ZipFileJob job, std::string key);
  // Whether a job for the file `key` names is posted and not yet done.
  bool Pending(const std::string& key);
  // Waits until every job posted is done.
  void Drain();
  // Drains, and answers the (index, result) of each job that failed.
  std::vector<std::pair<int, int>> Failures();

 private:
  // A thread's loop: writes jobs until stopped.
  void Work();
  // Writes the first queued job on the calling thread, when no thread could
  // be started.
  void WriteNext();
  // Takes the first queued job and writes it, unlocked meanwhile.
  void WriteFirst(ZipEntryWriter* writer, std::unique_lock<std::mutex>* lock);

  const int archive_fd_;
  const size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable work_ready_;  // a job was queued, or stop
  std::condition_variable job_done_;    // a job finished, or room in the queue
  std::deque<std::pair<ZipFileJob, std::string>> queue_;  // with its key
  std::unordered_map<std::string, int> pending_;  // key -> jobs posted, not done
  size_t unfinished_ = 0;
  size_t idle_ = 0;
  bool stop_ = false;
  std::vector<std::pair<int, int>> failures_;
  std::vector<std::thread> threads_;
};

#endif  // SUBPROCESS_HOMEWORK_ZIP_WRITE_POOL_H_
