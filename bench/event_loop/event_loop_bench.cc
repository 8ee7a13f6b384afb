// Hand-off throughput of the event loop from a non-worker thread, next to two
// references on one worker thread: asio's own post, and a plain locked queue,
// in interleaved rounds. Each run posts batches, waiting each time until the
// worker has run all of the batch.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "bench/common/interleaved_rounds.h"
#include "common/util/event_loop.h"

#include <asio/post.hpp>

namespace {

constexpr int kBatch = 1000;
// Batches in one contender's run: a run of a few milliseconds.
constexpr int kBatchesPerRun = 20;
constexpr int kRounds = 100;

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

// Asio's own io_context, run by one worker thread.
class AsioWorker {
 public:
  AsioWorker() : work_(asio::make_work_guard(io_)), worker_([this] { io_.run(); }) {}
  ~AsioWorker() {
    io_.stop();
    worker_.join();
  }
  template <typename Task>
  void Post(Task task) {
    asio::post(io_, std::move(task));
  }

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::thread worker_;
};

// Seconds for kBatchesPerRun batches: each posted with `post` and waited
// for.
template <typename Post>
double TimeBatches(BatchDone& batch, Post post) {
  return bench_rounds::SecondsOf([&] {
    for (int b = 0; b < kBatchesPerRun; ++b) {
      batch.Reset();
      for (int i = 0; i < kBatch; ++i) post([&batch] { batch.RunOne(); });
      batch.Wait();
    }
  });
}

void BM_HandOff(benchmark::State& state) {
  auto* loop = new comm::EventLoop("bench_loop", 1);
  AsioWorker asio_worker;
  LockedQueueWorker queue;
  BatchDone batch;
  bench_rounds::Rounds rounds;
  for (int mode : {1, 2}) {
    rounds.Add("mode" + std::to_string(mode), [&, mode] {
      return TimeBatches(batch, [&](std::function<void()> task) { loop->post(task, mode); });
    });
  }
  rounds.Add("asio", [&] {
    return TimeBatches(batch, [&](std::function<void()> task) { asio_worker.Post(task); });
  });
  rounds.Add("locked-queue", [&] {
    return TimeBatches(batch, [&](std::function<void()> task) { queue.Post(task); });
  });
  for (auto _ : state) rounds.RunRound();
  delete loop;
  bench_rounds::ReportCosts(state, rounds, "_ns_per_task", 1e9 / (kBatch * kBatchesPerRun));
  const std::pair<const char*, const char*> modes[] = {{"mode1", "mode 1 (dispatch)"},
                                                       {"mode2", "mode 2 (serial)"}};
  const std::pair<const char*, const char*> references[] = {{"asio", "asio post"},
                                                            {"locked-queue", "locked queue"}};
  for (const auto& mode : modes) {
    for (const auto& reference : references) {
      bench_rounds::ReportRatio(
          state, rounds, mode.first, reference.first,
          std::string(mode.first) + "_" + reference.first,
          std::string("hand-off, event loop ") + mode.second + " / " + reference.second);
    }
  }
}
BENCHMARK(BM_HandOff)->Iterations(kRounds)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

ZUMOVA_BENCH_MAIN();
