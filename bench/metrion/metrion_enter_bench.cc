// Entering a sample on the host's thread (the host's hot path: the entrance
// copies the key, and queues the push on its loop) against the plainest
// thread-safe store: a push onto a vector under a mutex, in interleaved
// rounds. The ratio is the time of one entry over the time of one reference
// push.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "bench/common/interleaved_rounds.h"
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

constexpr int kRounds = 2000;

void BM_EnterInt64(benchmark::State& state) {
  auto entrance = runningEntrance();
  LockedVector reference;
  const std::string key = "alp";
  int64_t i = 0;
  bench_rounds::Rounds rounds;
  rounds.Add("enter", [&] {
    return bench_rounds::SecondsOf([&] {
      for (int n = 0; n < kBatch; ++n) entrance->enterInt64(key, ++i);
    });
  });
  rounds.Add("locked-vector", [&] {
    return bench_rounds::SecondsOf([&] {
      for (int n = 0; n < kBatch; ++n) reference.push(i + n);
    });
  });
  for (auto _ : state) {
    rounds.RunRound();
    // Untimed: keep the entrance's queue and the vector from growing
    // without bound.
    entrance->drainForTests();
    reference.values.clear();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  bench_rounds::ReportCosts(state, rounds, "_ns", 1e9 / kBatch);
  bench_rounds::ReportRatio(state, rounds, "enter", "locked-vector", "ratio",
                            "entering a sample, entrance / push under a mutex");
  entrance->stop();
  entrance.reset();
  qoe::waitForReleasedLoops(std::chrono::seconds(30));
}
BENCHMARK(BM_EnterInt64)->Iterations(kRounds)->UseRealTime();

}  // namespace

ZUMOVA_BENCH_MAIN();
