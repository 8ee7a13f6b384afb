// Hand-off throughput of the event loop from a non-worker thread, next to two
// references on one worker thread: asio's own post, and a plain locked queue.
// Each iteration posts a batch and waits until the worker has run all of it.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "common/util/event_loop.h"

#include <asio/post.hpp>

namespace {

constexpr int kBatch = 1000;

// Counts down the batch on the worker and wakes the poster at zero.
class BatchDone {
 public:
  void Reset() { remaining_ = kBatch; }
  void RunOne() {
    if (--remaining_ == 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
      cv_.notify_one();
    }
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return done_; });
    done_ = false;
  }

 private:
  std::atomic<int> remaining_{0};
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
};

void BM_EventLoop(benchmark::State& state, int mode) {
  auto* loop = new comm::EventLoop("bench_loop", 1);
  BatchDone batch;
  for (auto _ : state) {
    batch.Reset();
    for (int i = 0; i < kBatch; ++i) loop->post([&batch] { batch.RunOne(); }, mode);
    batch.Wait();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  delete loop;
}
BENCHMARK_CAPTURE(BM_EventLoop, mode1_dispatch, 1)->UseRealTime();
BENCHMARK_CAPTURE(BM_EventLoop, mode2_serial, 2)->UseRealTime();

void BM_RawAsioPost(benchmark::State& state) {
  asio::io_context io;
  auto work = asio::make_work_guard(io);
  std::thread worker([&io] { io.run(); });
  BatchDone batch;
  for (auto _ : state) {
    batch.Reset();
    for (int i = 0; i < kBatch; ++i) asio::post(io, [&batch] { batch.RunOne(); });
    batch.Wait();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  io.stop();
  worker.join();
}
BENCHMARK(BM_RawAsioPost)->UseRealTime();

// The simplest sound alternative: a locked deque and a condition variable.
class LockedQueueWorker {
 public:
  LockedQueueWorker() : worker_([this] { Run(); }) {}
  ~LockedQueueWorker() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    cv_.notify_one();
    worker_.join();
  }
  void Post(std::function<void()> task) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    cv_.notify_one();
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      cv_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (stopping_) return;
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::thread worker_;
};

void BM_LockedQueue(benchmark::State& state) {
  LockedQueueWorker queue;
  BatchDone batch;
  for (auto _ : state) {
    batch.Reset();
    for (int i = 0; i < kBatch; ++i) queue.Post([&batch] { batch.RunOne(); });
    batch.Wait();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_LockedQueue)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
