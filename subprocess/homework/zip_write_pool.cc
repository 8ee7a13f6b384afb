/*
 * Runs entry-writing jobs on up to a fixed number of threads, each with its own ZipEntryWriter on
 * the shared archive descriptor. Post queues a job under the mutex and counts it per key in
 * pending_ and overall in unfinished_. It starts a thread only when none is idle and the cap
 * allows, and otherwise wakes one. WriteFirst pops a job, writes it unlocked and undoes both
 * counts. Drain and FirstFailure wait for unfinished_ to reach zero; a failure is kept only when
 * its index is lower than the one stored.
 */
#include "subprocess/homework/zip_write_pool.h"

#include <exception>
#include <new>

#include "subprocess/homework/zip_types.h"

namespace {

// Enough to keep every thread busy while the archive walk goes ahead.
constexpr size_t kMaxQueued = 64;

}  // namespace

// A count of 0 or below becomes 1.
ZipWritePool::ZipWritePool(int archive_fd, int max_threads)
    : archive_fd_(archive_fd), max_threads_(max_threads < 1 ? 1 : max_threads) {}

ZipWritePool::~ZipWritePool() {
  // Draining before stop_ is set means every queued job is written; Work returns only once the
  // queue is empty.
  Drain();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void ZipWritePool::Post(ZipFileJob job, std::string key) {
  std::unique_lock<std::mutex> lock(mutex_);
  // A second job for a key already pending waits for every job in flight, so two threads never
  // write the same file at once.
  if (pending_.count(key) != 0) job_done_.wait(lock, [this] { return unfinished_ == 0; });
  job_done_.wait(lock, [this] { return queue_.size() < kMaxQueued; });
  const int index = job.index;
  try {
    // The queue entry and the pending_ count are undone together, so on bad_alloc the counts stay
    // as they were and the job is reported as an I/O failure.
    queue_.emplace_back(std::move(job), key);
    try {
      ++pending_[std::move(key)];
    } catch (...) {
      queue_.pop_back();
      throw;
    }
  } catch (const std::bad_alloc&) {
    NoteFailure(index, kZipItemIoError);
    return;
  }
  ++unfinished_;
  // idle_ counts threads waiting in Work, so a thread is added only when none is free to take the
  // job.
  if (idle_ == 0 && threads_.size() < max_threads_) {
    try {
      threads_.reserve(max_threads_);
      threads_.emplace_back([this] { Work(); });
      return;
    } catch (const std::exception&) {
      // No thread to be had (std::system_error, or no memory for one).
    }
  }
  // A failed thread start with other threads already running falls through to notify_one instead.
  if (threads_.empty()) {
    // With no thread at all, the poster writes the job.
    if (!own_writer_) own_writer_.reset(new (std::nothrow) ZipEntryWriter(archive_fd_));
    if (!own_writer_) {
      // The job just queued is taken back out and its counts undone before it is reported as
      // failed.
      auto [lost, lost_key] = std::move(queue_.back());
      queue_.pop_back();
      auto it = pending_.find(lost_key);
      if (--it->second == 0) pending_.erase(it);
      --unfinished_;
      NoteFailure(lost.index, kZipItemIoError);
      return;
    }
    WriteFirst(own_writer_.get(), &lock);
    return;
  }
  work_ready_.notify_one();
}

bool ZipWritePool::Pending(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.count(key) != 0;
}

void ZipWritePool::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  job_done_.wait(lock, [this] { return unfinished_ == 0; });
}

std::pair<int, int> ZipWritePool::FirstFailure() {
  Drain();
  std::lock_guard<std::mutex> lock(mutex_);
  return first_failure_;
}

void ZipWritePool::Work() {
  ZipEntryWriter writer(archive_fd_);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idle_;
    work_ready_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    --idle_;
    // An empty queue after waking can only mean stop_ is set.
    if (queue_.empty()) return;  // stopping
    WriteFirst(&writer, &lock);
  }
}

void ZipWritePool::WriteFirst(ZipEntryWriter* writer, std::unique_lock<std::mutex>* lock) {
  auto [job, key] = std::move(queue_.front());
  queue_.pop_front();
  // Post may be waiting for the queue to drop below kMaxQueued.
  job_done_.notify_all();  // room in the queue
  lock->unlock();
  const int result = writer->Write(job);
  lock->lock();
  if (result != kZipOk) NoteFailure(job.index, result);
  auto it = pending_.find(key);
  if (--it->second == 0) pending_.erase(it);
  --unfinished_;
  job_done_.notify_all();
}

void ZipWritePool::NoteFailure(int index, int result) {
  // Threads finish out of order: failures at index 7 and then index 3 leave (3, result of 3).
  if (first_failure_.first < 0 || index < first_failure_.first) first_failure_ = {index, result};
}
