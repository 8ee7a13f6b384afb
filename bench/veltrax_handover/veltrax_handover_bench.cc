// Cost of handing one 640x480 RGBA video frame from the media library's
// callback to the page (copy on the library's side, post to the renderer
// thread, ArrayBuffer made in the page's context, page function called),
// against a bare memcpy of the same bytes into a buffer that is already in
// use, in interleaved rounds. Measured twice: in a nearly empty script
// context, and in one holding a live heap the size of a classroom page's,
// where every collection the frames' buffers bring on has that heap to mark.
// Reports both per-frame times, frames per second of the hand-over on one
// core, and the ratio (hand-over / memcpy); the goal is <= 2.

#include <benchmark/benchmark.h>
#include <jsc/jsc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/interleaved_rounds.h"
#include "include/cef_v8.h"
#include "libcef/task/task_internal.h"
#include "libcef/v8/v8_internal.h"
#include "subprocess/veltrax/core_callback_map.h"
#include "subprocess/veltrax/library_callbacks.h"
#include "subprocess/veltrax/veltrax_interface.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrameBytes = kWidth * kHeight * 4;
constexpr int kFramesPerRun = 50;
constexpr int kRounds = 60;
constexpr int kCore = 1;

// The bench thread is the renderer thread and the library's thread at once:
// every frame is handed over and then pumped through on the one core.
class Handover {
 public:
  // `live_records` page records are made, and kept alive, before any frame.
  explicit Handover(int live_records) : frame_(kFrameBytes), target_(kFrameBytes) {
    for (int i = 0; i < kFrameBytes; ++i) frame_[i] = static_cast<unsigned char>(i);
    cef_task_internal::RegisterRendererThread();
    js_ = jsc_context_new();
    context_ = cef_v8_internal::WrapContext(js_);
    CefRefPtr<CefV8Value> result;
    CefRefPtr<CefV8Exception> exception;
    // Records as a page keeps them: objects with texts, small arrays and
    // nested objects.
    context_->Eval(
        "var live = [];"
        "for (var i = 0; i < " +
            std::to_string(live_records) +
            "; i++)"
            "  live.push({id: i, name: 'student_' + i, tags: [i, i + 1, i + 2],"
            "             seat: {row: i % 40, column: i % 7}, note: 'seen at ' + (i * 7)});",
        "", 1, result, exception);
    JSCValue* size = jsc_context_evaluate(js_, "live.length", -1);
    live_records_ = jsc_value_to_int32(size);
    g_object_unref(size);
    context_->Eval(
        "var frames = 0, bytes = 0;"
        "(function(name, id, buf, len, w, h, v) { frames++; bytes += buf.byteLength; })",
        "", 1, result, exception);
    CoreCallbackEntry& entry = CoreCallbackMap::Instance().FindOrMake(kCore);
    entry.context = context_;
    entry.function(VeltraxCallbackKind::kVideo) = result;
    entry.first_remote_video = true;  // the first-frame report is not measured
  }
  ~Handover() {
    CoreCallbackMap::Instance().ClearForTesting();
    cef_v8_internal::ReleaseContext(context_);
    context_ = nullptr;
    g_object_unref(js_);
    cef_task_internal::UnregisterRendererThread();
  }

  int live_records() const { return live_records_; }

  // Seconds for kFramesPerRun frames handed over one after the other.
  double TimeHandover() {
    return bench_rounds::SecondsOf([&] {
      for (int i = 0; i < kFramesPerRun; ++i) {
        OnVideoDataCallBack(kCore, VELTRAX_STREAM_VIDEO_REMOTE, "user", frame_.data(), kFrameBytes,
                            kWidth, kHeight, 0);
        const int want = ++handed_;
        cef_task_internal::RunContextUntil(
            g_main_context_default(), [&] { return PageFrames() == want; }, 20000);
      }
    });
  }

  // Seconds for kFramesPerRun bare copies of the frame.
  double TimeMemcpy() {
    return bench_rounds::SecondsOf([&] {
      for (int i = 0; i < kFramesPerRun; ++i) {
        std::memcpy(target_.data(), frame_.data(), kFrameBytes);
        benchmark::ClobberMemory();
      }
    });
  }

 private:
  int PageFrames() {
    JSCValue* frames = jsc_context_get_value(js_, "frames");
    const int count = jsc_value_to_int32(frames);
    g_object_unref(frames);
    return count;
  }

  std::vector<unsigned char> frame_;
  std::vector<unsigned char> target_;
  JSCContext* js_;
  CefRefPtr<CefV8Context> context_;
  int live_records_ = 0;
  int handed_ = 0;
};

// This process's resident memory now.
long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

void BM_VideoFrameHandover(benchmark::State& state, int live_records, const std::string& heap) {
  Handover handover(live_records);
  if (handover.live_records() != live_records) {
    state.SkipWithError("the page's records were not made");
    return;
  }
  bench_rounds::Rounds rounds;
  rounds.Add("handover", [&handover] { return handover.TimeHandover(); });
  rounds.Add("memcpy", [&handover] { return handover.TimeMemcpy(); });
  long max_resident_kb = 0;
  for (auto _ : state) {
    rounds.RunRound();
    max_resident_kb = std::max(max_resident_kb, ResidentKb());
  }
  bench_rounds::ReportCosts(state, rounds, "_us_per_frame", 1e6 / kFramesPerRun);
  state.counters["handover_frames_per_s"] = kFramesPerRun / rounds.MedianCost("handover");
  // The frames' buffers wait for the collector: this shows how many.
  state.counters["max_resident_mb"] = static_cast<double>(max_resident_kb) / 1024;
  bench_rounds::ReportRatio(state, rounds, "handover", "memcpy", "ratio",
                            "video frame, hand-over / memcpy, " + heap, "(goal at most 2)");
}

// About 200 bytes of live heap each: 200000 make some 40 MB.
BENCHMARK_CAPTURE(BM_VideoFrameHandover, nearly_empty_context, 0, "nearly empty context")
    ->Iterations(kRounds)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VideoFrameHandover, page_sized_heap, 200000,
                  "context holding 200000 live page records")
    ->Iterations(kRounds)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

ZUMOVA_BENCH_MAIN();
