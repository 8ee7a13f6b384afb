// Cost of the page's commonest bridge call, NaBridge.getVersion(), made from
// script through the real bridge handler, side by side in one run with two
// references: a plain script function returning a constant text, and a raw
// JavaScriptCore GLib native function returning a constant text, in
// interleaved rounds. Reports per-call times and the ratios bridge/raw
// (goal: at most 1.5) and bridge/script.

#include <benchmark/benchmark.h>
#include <jsc/jsc.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "bench/common/interleaved_rounds.h"
#include "include/cef_v8.h"
#include "libcef/v8/v8_internal.h"
#include "subprocess/bridge_binding.h"
#include "subprocess/my_v8_handler.h"

namespace {

constexpr int kCallsPerRun = 2000;
constexpr int kRounds = 500;

JSCValue* RawVersion(GPtrArray*, gpointer) {
  return jsc_value_new_string(jsc_context_get_current(), "3.4.5.6");
}

class Bench {
 public:
  Bench() {
    js_ = jsc_context_new();
    context_ = cef_v8_internal::WrapContext(js_);
    context_->Enter();
    BindBridgeObjects(context_,
                      new MyV8Handler(nullptr, context_, "3.4.5.6", "c", "{}", false, "{}"),
                      FrameAccess::kTrusted);
    JSCValue* raw = jsc_value_new_function_variadic(js_, "rawVersion", G_CALLBACK(RawVersion),
                                                    nullptr, nullptr, JSC_TYPE_VALUE);
    jsc_context_set_value(js_, "rawVersion", raw);
    g_object_unref(raw);
    bridge_loop_ = Evaluate(
        "(function(n) { var s = 0; for (var i = 0; i < n; i++) s += NaBridge.getVersion().length;"
        " return s; })");
    raw_loop_ = Evaluate(
        "(function(n) { var s = 0; for (var i = 0; i < n; i++) s += rawVersion().length;"
        " return s; })");
    script_loop_ = Evaluate(
        "(function() { var o = {getVersion: function() { return '3.4.5.6'; }};"
        " return function(n) { var s = 0; for (var i = 0; i < n; i++) s += o.getVersion().length;"
        " return s; }; })()");
  }
  ~Bench() {
    g_object_unref(bridge_loop_);
    g_object_unref(raw_loop_);
    g_object_unref(script_loop_);
    context_->Exit();
    cef_v8_internal::ReleaseContext(context_);
    context_ = nullptr;
    g_object_unref(js_);
  }

  // Seconds for one loop of kCallsPerRun calls.
  static double Time(JSCValue* loop) {
    auto start = std::chrono::steady_clock::now();
    JSCValue* result = jsc_value_function_call(loop, G_TYPE_INT, kCallsPerRun, G_TYPE_NONE);
    auto end = std::chrono::steady_clock::now();
    // Each loop sums the answer's length: a loop that threw would show here.
    if (jsc_value_to_double(result) != 7.0 * kCallsPerRun) abort();
    g_object_unref(result);
    return std::chrono::duration<double>(end - start).count();
  }

  JSCValue* bridge_loop_;
  JSCValue* raw_loop_;
  JSCValue* script_loop_;

 private:
  JSCValue* Evaluate(const char* code) { return jsc_context_evaluate(js_, code, -1); }

  JSCContext* js_;
  CefRefPtr<CefV8Context> context_;
};

// The three loops in interleaved rounds, so all see the same machine state.
void BM_GetVersion(benchmark::State& state) {
  Bench bench;
  bench_rounds::Rounds rounds;
  rounds.Add("bridge", [&] { return Bench::Time(bench.bridge_loop_); });
  rounds.Add("raw", [&] { return Bench::Time(bench.raw_loop_); });
  rounds.Add("script", [&] { return Bench::Time(bench.script_loop_); });
  for (auto _ : state) rounds.RunRound();
  bench_rounds::ReportCosts(state, rounds, "_ns_per_call", 1e9 / kCallsPerRun);
  bench_rounds::ReportRatio(state, rounds, "bridge", "raw", "ratio_to_raw_native",
                            "NaBridge.getVersion, bridge / JSC function taking script values",
                            "(goal at most 1.5)");
  bench_rounds::ReportRatio(state, rounds, "bridge", "script", "ratio_to_script",
                            "NaBridge.getVersion, bridge / plain script function");
}

BENCHMARK(BM_GetVersion)->Iterations(kRounds)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

ZUMOVA_BENCH_MAIN();
