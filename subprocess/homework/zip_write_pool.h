#ifndef SUBPROCESS_HOMEWORK_ZIP_WRITE_POOL_H_
#define SUBPROCESS_HOMEWORK_ZIP_WRITE_POOL_H_

#include <condition_variable>
#include <deque>
#include <memory>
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
// whether a path is still pending and draining first. Nothing here throws:
// a job that cannot be queued for want of memory is reported as not
// written, and when no thread can be started the poster writes the jobs.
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
  // Drains, and answers the (index, result) of the first job in archive
  // order that failed, or (-1, 0) when none did.
  std::pair<int, int> FirstFailure();

 private:
  // A thread's loop: writes jobs until stopped.
  void Work();
  // Takes the first queued job and writes it, unlocked meanwhile.
  void WriteFirst(ZipEntryWriter* writer, std::unique_lock<std::mutex>* lock);
  // Notes a failed job; the lock is held.
  void NoteFailure(int index, int result);

  const int archive_fd_;
  const size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable work_ready_;  // a job was queued, or stop
  std::condition_variable job_done_;  // a job finished, or room in the queue
  std::deque<std::pair<ZipFileJob, std::string>> queue_;  // with its key
  std::unordered_map<std::string, int> pending_;  // key -> jobs posted, not done
  size_t unfinished_ = 0;
  size_t idle_ = 0;
  bool stop_ = false;
  std::pair<int, int> first_failure_{-1, 0};
  std::vector<std::thread> threads_;
  // The poster's own writer, made when no thread could be started.
  std::unique_ptr<ZipEntryWriter> own_writer_;
};

#endif  // SUBPROCESS_HOMEWORK_ZIP_WRITE_POOL_H_
