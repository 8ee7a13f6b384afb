// Posting a batch of tasks to the UI thread and running them, through the
// layer and through GLib's own sources (the reference): the ratio is the
// cost of the layer's queue over one GLib source per call.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <thread>

#include "bench/common/interleaved_rounds.h"
#include "include/wrapper/cef_closure_task.h"
#include "libcef/task/task_internal.h"

namespace {

constexpr int kBatch = 1000;
// Batches in one contender's run: a run of a few milliseconds.
constexpr int kBatchesPerRun = 20;
constexpr int kRounds = 30;

void DrainDefaultContext(const int& ran) {
  while (ran < kBatch) g_main_context_iteration(nullptr, TRUE);
}

gboolean CountRun(gpointer data) {
  ++*static_cast<int*>(data);
  return G_SOURCE_REMOVE;
}

// Seconds for kBatchesPerRun batches, each posted by `post` and drained here.
template <typename Post>
double TimeBatches(Post post) {
  return bench_rounds::SecondsOf([&] {
    for (int b = 0; b < kBatchesPerRun; ++b) {
      int ran = 0;
      post(ran);
      DrainDefaultContext(ran);
    }
  });
}

void PostLayerHere(int& ran) {
  for (int i = 0; i < kBatch; ++i) CefPostTask(TID_UI, [&ran] { ++ran; });
}

void PostIdleHere(int& ran) {
  for (int i = 0; i < kBatch; ++i) g_idle_add(CountRun, &ran);
}

void PostLayerFromOtherThread(int& ran) {
  std::thread poster([&ran] {
    for (int i = 0; i < kBatch; ++i) CefPostTask(TID_UI, [&ran] { ++ran; });
  });
  DrainDefaultContext(ran);
  poster.join();
}

// This thread owns the default context while it runs (see
// BM_TasksFromOtherThread): invoke from the poster then always queues the
// call for the owner, as a post must. Unowned, invoke may take the context
// on the posting thread and run the call there, and the drain then waits
// for calls that never come.
void InvokeFromOtherThread(int& ran) {
  std::thread poster([&ran] {
    for (int i = 0; i < kBatch; ++i) g_main_context_invoke(nullptr, CountRun, &ran);
  });
  DrainDefaultContext(ran);
  poster.join();
}

void BM_TasksSameThread(benchmark::State& state) {
  cef_task_internal::InitUiThread();
  bench_rounds::Rounds rounds;
  rounds.Add("layer", [] { return TimeBatches(PostLayerHere); });
  rounds.Add("glib", [] { return TimeBatches(PostIdleHere); });
  for (auto _ : state) rounds.RunRound();
  cef_task_internal::Shutdown();
  bench_rounds::ReportRatio(state, rounds, "layer", "glib", "ratio",
                            "same thread, CefPostTask / g_idle_add");
  state.SetItemsProcessed(state.iterations() * 2 * kBatch * kBatchesPerRun);
}
BENCHMARK(BM_TasksSameThread)->Iterations(kRounds)->Unit(benchmark::kMillisecond);

void BM_TasksFromOtherThread(benchmark::State& state) {
  if (!g_main_context_acquire(nullptr)) {
    state.SkipWithError("another thread owns the default context");
    return;
  }
  cef_task_internal::InitUiThread();
  bench_rounds::Rounds rounds;
  rounds.Add("layer", [] { return TimeBatches(PostLayerFromOtherThread); });
  rounds.Add("glib", [] { return TimeBatches(InvokeFromOtherThread); });
  for (auto _ : state) rounds.RunRound();
  cef_task_internal::Shutdown();
  g_main_context_release(nullptr);
  bench_rounds::ReportRatio(state, rounds, "layer", "glib", "ratio",
                            "from another thread, CefPostTask / g_main_context_invoke");
  state.SetItemsProcessed(state.iterations() * 2 * kBatch * kBatchesPerRun);
}
BENCHMARK(BM_TasksFromOtherThread)->Iterations(kRounds)->Unit(benchmark::kMillisecond);

}  // namespace

ZUMOVA_BENCH_MAIN();
