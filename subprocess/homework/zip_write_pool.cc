#include "subprocess/homework/zip_write_pool.h"

#include <system_error>

#include "subprocess/homework/zip_types.h"

namespace {

// Enough to keep every thread busy while the archive walk goes ahead.
constexpr size_t kMaxQueued = 64;

}  // namespace

ZipWritePool::ZipWritePool(int archive_fd, int max_threads)
    : archive_fd_(archive_fd), max_threads_(max_threads < 1 ? 1 : max_threads) {}

ZipWritePool::~ZipWritePool() {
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
  if (pending_.count(key) != 0) job_done_.wait(lock, [this] { return unfinished_ == 0; });
  job_done_.wait(lock, [this] { return queue_.size() < kMaxQueued; });
  ++pending_[key];
  ++unfinished_;
  queue_.emplace_back(std::move(job), std::move(key));
  if (idle_ == 0 && threads_.size() < max_threads_) {
    try {
      threads_.emplace_back([this] { Work(); });
      return;
    } catch (const std::system_error&) {
      // No thread to be had: with none at all, the poster writes the job.
      if (threads_.empty()) {
        lock.unlock();
        WriteNext();
        return;
      }
    }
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

std::vector<std::pair<int, int>> ZipWritePool::Failures() {
  Drain();
  std::lock_guard<std::mutex> lock(mutex_);
  return failures_;
}

void ZipWritePool::Work() {
  ZipEntryWriter writer(archive_fd_);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idle_;
    work_ready_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping
    WriteFirst(&writer, &lock);
  }
}

void ZipWritePool::WriteNext() {
  ZipEntryWriter writer(archive_fd_);
  std::unique_lock<std::mutex> lock(mutex_);
  if (!queue_.empty()) WriteFirst(&writer, &lock);
}

void ZipWritePool::WriteFirst(ZipEntryWriter* writer, std::unique_lock<std::mutex>* lock) {
  auto [job, key] = std::move(queue_.front());
  queue_.pop_front();
  job_done_.notify_all();  // room in the queue
  lock->unlock();
  const int result = writer->Write(job);
  lock->lock();
  if (result != kZipOk) failures_.emplace_back(job.index, result);
  auto it = pending_.find(key);
  if (--it->second == 0) pending_.erase(it);
  --unfinished_;
  job_done_.notify_all();
}
