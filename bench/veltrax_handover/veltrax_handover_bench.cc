// Cost of handing one 640x480 RGBA video frame from the media library's
// callback to the page (copy on the library's side, post to the renderer
// thread, ArrayBuffer made in the page's context, page function called),
// against a bare memcpy of the same bytes into a buffer that is already in
// use. Reports both per-frame times, frames per second of the hand-over on
// one core, and the ratio (hand-over / memcpy); the goal is <= 2.

#include <benchmark/benchmark.h>
#include <jsc/jsc.h>

#include <chrono>
#include <cstring>
#include <vector>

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
constexpr int kCore = 1;

// The bench thread is the renderer thread and the library's thread at once:
// every frame is handed over and then pumped through on the one core.
class Handover {
 public:
  Handover() : frame_(kFrameBytes), target_(kFrameBytes) {
    for (int i = 0; i < kFrameBytes; ++i) frame_[i] = static_cast<unsigned char>(i);
    cef_task_internal::RegisterRendererThread();
    js_ = jsc_context_new();
    context_ = cef_v8_internal::WrapContext(js_);
    CefRefPtr<CefV8Value> result;
    CefRefPtr<CefV8Exception> exception;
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

  // Seconds for kFramesPerRun frames handed over one after the other.
  double TimeHandover() {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFramesPerRun; ++i) {
      OnVideoDataCallBack(kCore, VELTRAX_STREAM_VIDEO_REMOTE, "user", frame_.data(),
                          kFrameBytes, kWidth, kHeight, 0);
      const int want = ++handed_;
      cef_task_internal::RunContextUntil(
          g_main_context_default(), [&] { return PageFrames() == want; }, 20000);
    }
    return Seconds(start);
  }

  // Seconds for kFramesPerRun bare copies of the frame.
  double TimeMemcpy() {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFramesPerRun; ++i) {
      std::memcpy(target_.data(), frame_.data(), kFrameBytes);
      benchmark::ClobberMemory();
    }
    return Seconds(start);
  }

 private:
  static double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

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
  int handed_ = 0;
};

void BM_VideoFrameHandover(benchmark::State& state) {
  Handover handover;
  double handed = 0, copied = 0;
  for (auto _ : state) {
    handed += handover.TimeHandover();
    copied += handover.TimeMemcpy();
  }
  const double frames = static_cast<double>(state.iterations()) * kFramesPerRun;
  state.counters["handover_us_per_frame"] = handed / frames * 1e6;
  state.counters["memcpy_us_per_frame"] = copied / frames * 1e6;
  state.counters["handover_frames_per_s"] = frames / handed;
  state.counters["ratio"] = handed / copied;
}

BENCHMARK(BM_VideoFrameHandover)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
