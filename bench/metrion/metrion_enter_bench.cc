// Entering a sample on the host's thread (the host's hot path: the entrance
// copies the key, and queues the push on its loop) against the plainest
// thread-safe store: a push onto a vector under a mutex. The "ratio" counter
// is the time of one entry over the time of one reference push.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "metrics/metrion_entrance_concrete.h"
#include "metrics/metrion_settings.h"
#include "metrics/task_loop.h"

namespace {

constexpr int kBatch = 256;

struct LockedVector {
  std::mutex mutex;
  std::vector<int64_t> values;
  void push(int64_t value) {
    std::lock_guard<std::mutex> lock(mutex);
    values.push_back(value);
  }
};

std::shared_ptr<qoe::MetrionEntranceConcrete> runningEntrance() {
  // Nothing answers on port 1: the clock-offset task gives up at once.
  setenv("METRION_AUTOCONF_HOST_1", "127.0.0.1:1", 1);
  setenv("METRION_COLLECTOR_HOST", "127.0.0.1:1", 1);
  QoEConfig config;
  config.captureEnabled = false;
  config.handleIntervalSec = 100000;
  config.uploadIntervalSec = 100000;
  config.eventUploadIntervalSec = 100000;
  qoe::applyConfig(config);
  auto entrance = std::make_shared<qoe::MetrionEntranceConcrete>();
  entrance->start();
  return entrance;
}

template <typename F>
double secondsFor(F&& work) {
  const auto begin = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void BM_LockedVectorPush(benchmark::State& state) {
  LockedVector reference;
  int64_t i = 0;
  for (auto _ : state) {
    reference.push(++i);
    if (reference.values.size() > 1000000) reference.values.clear();
  }
}
BENCHMARK(BM_LockedVectorPush);

void BM_EnterInt64(benchmark::State& state) {
  auto entrance = runningEntrance();
  LockedVector reference;
  const std::string key = "alp";
  double enterSeconds = 0;
  double referenceSeconds = 0;
  int64_t i = 0;
  for (auto _ : state) {
    enterSeconds += secondsFor([&] {
      for (int n = 0; n < kBatch; ++n) entrance->enterInt64(key, ++i);
    });
    referenceSeconds += secondsFor([&] {
      for (int n = 0; n < kBatch; ++n) reference.push(i + n);
    });
    if (reference.values.size() > 1000000) reference.values.clear();
    // Keep the entrance's queue from growing without bound.
    if (i % (kBatch * 64) == 0) entrance->drainForTests();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.counters["ratio"] = referenceSeconds > 0 ? enterSeconds / referenceSeconds : 0;
  entrance->stop();
  entrance.reset();
  qoe::waitForReleasedLoops(std::chrono::seconds(30));
}
BENCHMARK(BM_EnterInt64);

}  // namespace

BENCHMARK_MAIN();
