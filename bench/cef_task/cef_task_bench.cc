// Posting a batch of tasks to the UI thread and running them, through the
// layer and through GLib's own idle sources (the reference): the ratio is
// the cost of the layer's queue over one idle source per call.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <thread>

#include "include/wrapper/cef_closure_task.h"
#include "libcef/task/task_internal.h"

namespace {

constexpr int kBatch = 1000;

void DrainDefaultContext(const int& ran) {
  while (ran < kBatch) g_main_context_iteration(nullptr, TRUE);
}

void BM_CefPostTaskSameThread(benchmark::State& state) {
  cef_task_internal::InitUiThread();
  for (auto _ : state) {
    int ran = 0;
    for (int i = 0; i < kBatch; ++i) CefPostTask(TID_UI, [&ran] { ++ran; });
    DrainDefaultContext(ran);
  }
  cef_task_internal::Shutdown();
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_CefPostTaskSameThread);

void BM_GlibIdleSameThread(benchmark::State& state) {
  for (auto _ : state) {
    int ran = 0;
    for (int i = 0; i < kBatch; ++i) {
      g_idle_add(
          [](gpointer data) -> gboolean {
            ++*static_cast<int*>(data);
            return G_SOURCE_REMOVE;
          },
          &ran);
    }
    DrainDefaultContext(ran);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_GlibIdleSameThread);

void BM_CefPostTaskFromOtherThread(benchmark::State& state) {
  cef_task_internal::InitUiThread();
  for (auto _ : state) {
    int ran = 0;
    std::thread poster([&ran] {
      for (int i = 0; i < kBatch; ++i) CefPostTask(TID_UI, [&ran] { ++ran; });
    });
    DrainDefaultContext(ran);
    poster.join();
  }
  cef_task_internal::Shutdown();
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_CefPostTaskFromOtherThread);

void BM_GlibInvokeFromOtherThread(benchmark::State& state) {
  for (auto _ : state) {
    int ran = 0;
    std::thread poster([&ran] {
      for (int i = 0; i < kBatch; ++i) {
        g_main_context_invoke(
            nullptr,
            [](gpointer data) -> gboolean {
              ++*static_cast<int*>(data);
              return G_SOURCE_REMOVE;
            },
            &ran);
      }
    });
    DrainDefaultContext(ran);
    poster.join();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_GlibInvokeFromOtherThread);

}  // namespace
