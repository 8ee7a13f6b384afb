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

// The draining thread owns the default context for the whole run: invoke
// from another thread then always queues the call for the owner, as a post
// must. Unowned, invoke may take the context on the posting thread and run
// the call there, and the drain then waits for calls that never come.
void BM_GlibInvokeFromOtherThread(benchmark::State& state) {
  if (!g_main_context_acquire(nullptr)) {
    state.SkipWithError("another thread owns the default context");
    return;
  }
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
  g_main_context_release(nullptr);
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_GlibInvokeFromOtherThread);

}  // namespace
