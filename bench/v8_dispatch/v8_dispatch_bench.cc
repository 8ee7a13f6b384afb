// Cost of a native call from script through CefV8Handler, against the same
// call answered by a plain JavaScriptCore GLib function, in interleaved
// rounds. Reports both per-call times and their ratio (layer / raw); the
// goal is <= 1.5.

#include <benchmark/benchmark.h>
#include <jsc/jsc.h>

#include <chrono>
#include <cstring>
#include <string>

#include "bench/common/interleaved_rounds.h"
#include "include/cef_v8.h"
#include "libcef/v8/v8_internal.h"

namespace {

// Each timed sample is one loop of this many calls; ReportCosts divides the loop's seconds by it,
// so a 1 ms loop reports 500 ns per call.
constexpr int kCallsPerRun = 2000;
// Each benchmark iteration is one interleaved round that runs both loops once.
constexpr int kRounds = 500;

// Answers (number) -> number + 1 and (string) -> its length, as the raw
// callback does.
class EchoHandler : public CefV8Handler {
 public:
  // Gives false when there are no arguments; a text argument answers its length, anything else
  // answers its int value plus one. For example, f(3) answers 4 and f('student_veltrax') answers
  // 15.
  bool Execute(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString&) override {
    if (arguments.empty()) return false;
    const CefRefPtr<CefV8Value>& a = arguments[0];
    if (a->IsString())
      retval = CefV8Value::CreateInt(static_cast<int>(a->GetStringValue().length()));
    else
      retval = CefV8Value::CreateInt(a->GetIntValue() + 1);
    return true;
  }
  IMPLEMENT_REFCOUNTING(EchoHandler);
};

JSCValue* RawEcho(GPtrArray* args, gpointer) {
  JSCContext* context = jsc_context_get_current();
  // With no arguments it answers undefined, which would turn the loop's sum into NaN.
  if (args->len == 0) return jsc_value_new_undefined(context);
  JSCValue* a = static_cast<JSCValue*>(g_ptr_array_index(args, 0));
  if (jsc_value_is_string(a)) {
    char* text = jsc_value_to_string(a);
    // g_utf8_strlen counts characters rather than bytes; for the plain ASCII text these loops
    // pass, both counts are 15.
    const double length = static_cast<double>(g_utf8_strlen(text, -1));
    g_free(text);
    return jsc_value_new_number(context, length);
  }
  return jsc_value_new_number(context, jsc_value_to_int32(a) + 1);
}

// One script context with both functions bound and a loop that calls one
// of them n times.
class Bench {
 public:
  Bench() {
    js_ = jsc_context_new();
    context_ = cef_v8_internal::WrapContext(js_);
    context_->Enter();
    // The handler is reached through the CEF layer as the global `layer`, beside the global `raw`
    // bound straight through JSC, so both are called the same way from script.
    context_->GetGlobal()->SetValue("layer", CefV8Value::CreateFunction("layer", new EchoHandler()),
                                    V8_PROPERTY_ATTRIBUTE_NONE);
    JSCValue* raw = jsc_value_new_function_variadic(js_, "raw", G_CALLBACK(RawEcho), nullptr,
                                                    nullptr, JSC_TYPE_VALUE);
    jsc_context_set_value(js_, "raw", raw);
    g_object_unref(raw);
    // The loops take the function as an argument, so one script loop times both functions. The
    // number loop passes i, which makes its sum n(n+1)/2.
    int_loop_ = jsc_context_evaluate(
        js_, "(function(f, n) { var s = 0; for (var i = 0; i < n; i++) s += f(i); return s; })",
        -1);
    string_loop_ = jsc_context_evaluate(js_,
                                        "(function(f, n) { var s = 0; for (var i = 0; i < n; i++) "
                                        "s += f('student_veltrax'); return s; })",
                                        -1);
    // Read back as JSC values so that Time can pass them to the loops as arguments.
    layer_ = jsc_context_get_value(js_, "layer");
    raw_ = jsc_context_get_value(js_, "raw");
  }
  // The loop and function values are dropped before the CEF context is left and released, and the
  // JSC context is released last.
  ~Bench() {
    g_object_unref(int_loop_);
    g_object_unref(string_loop_);
    g_object_unref(layer_);
    g_object_unref(raw_);
    context_->Exit();
    cef_v8_internal::ReleaseContext(context_);
    context_ = nullptr;
    g_object_unref(js_);
  }

  // Seconds for one loop of kCallsPerRun calls of |function|.
  double Time(JSCValue* loop, JSCValue* function) {
    auto start = std::chrono::steady_clock::now();
    // Calls loop(function, kCallsPerRun); G_TYPE_NONE ends the list of typed arguments.
    JSCValue* result = jsc_value_function_call(loop, JSC_TYPE_VALUE, function, G_TYPE_INT,
                                               kCallsPerRun, G_TYPE_NONE);
    auto end = std::chrono::steady_clock::now();
    // The result is read and kept so the call's answer is used, but its value is not checked.
    benchmark::DoNotOptimize(jsc_value_to_double(result));
    g_object_unref(result);
    return std::chrono::duration<double>(end - start).count();
  }

  JSCValue* int_loop_;
  JSCValue* string_loop_;
  JSCValue* layer_;
  JSCValue* raw_;

 private:
  JSCContext* js_;
  CefRefPtr<CefV8Context> context_;
};

// Layer and raw loops in interleaved rounds, so both see the same machine
// state.
void Compare(benchmark::State& state, bool strings) {
  Bench bench;
  // Both rounds use the same loop, so only the function being called differs between them.
  JSCValue* loop = strings ? bench.string_loop_ : bench.int_loop_;
  bench_rounds::Rounds rounds;
  rounds.Add("layer", [&] { return bench.Time(loop, bench.layer_); });
  rounds.Add("raw", [&] { return bench.Time(loop, bench.raw_); });
  for (auto _ : state) rounds.RunRound();
  bench_rounds::ReportCosts(state, rounds, "_ns_per_call", 1e9 / kCallsPerRun);
  // Layer time over raw time, taken from the same interleaved rounds.
  bench_rounds::ReportRatio(state, rounds, "layer", "raw", "ratio",
                            std::string("native call with a ") + (strings ? "text" : "number") +
                                " argument, CefV8Handler / JSC function taking script values",
                            "(goal at most 1.5)");
}

void BM_DispatchIntArgument(benchmark::State& state) { Compare(state, false); }
void BM_DispatchStringArgument(benchmark::State& state) { Compare(state, true); }

BENCHMARK(BM_DispatchIntArgument)
    ->Iterations(kRounds)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DispatchStringArgument)
    ->Iterations(kRounds)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

ZUMOVA_BENCH_MAIN();
