// The default playback device through the sound server (PulseAudio, or
// PipeWire through its PulseAudio service). Everything runs on the calling
// thread with a private main loop, and every wait is bounded so that a sound
// server that does not answer cannot hold that thread for good.
#include "subprocess/speaker_volume.h"

#if ZUMOVA_HAVE_PULSE

#include <pulse/pulseaudio.h>

#include <chrono>

namespace {

constexpr char kDefaultSink[] = "@DEFAULT_SINK@";
constexpr auto kWaitLimit = std::chrono::seconds(2);

class PulseSpeaker : public SpeakerEndpoint {
 public:
  PulseSpeaker() : loop_(pa_mainloop_new()) {
    if (!loop_) return;
    context_ = pa_context_new(pa_mainloop_get_api(loop_), "zumova");
  }

  ~PulseSpeaker() override {
    if (context_) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    if (loop_) pa_mainloop_free(loop_);
  }

  // Connects without starting a sound server; false when none answers.
  bool Connect() {
    if (!context_ || pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
      return false;
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    for (;;) {
      const pa_context_state_t state = pa_context_get_state(context_);
      if (state == PA_CONTEXT_READY) return true;
      if (!PA_CONTEXT_IS_GOOD(state) || !Iterate(deadline)) return false;
    }
  }

  bool SetMute(bool mute) override {
    bool done = false;
    return Wait(pa_context_set_sink_mute_by_name(context_, kDefaultSink, mute ? 1 : 0, &OnSuccess,
                                                 &done)) &&
           done;
  }

  bool GetVolume(float* scalar) override {
    SinkVolume sink;
    if (!Wait(pa_context_get_sink_info_by_name(context_, kDefaultSink, &OnSinkInfo, &sink)) ||
        !sink.found)
      return false;
    channels_ = sink.volume.channels;
    *scalar = static_cast<float>(pa_cvolume_avg(&sink.volume)) / PA_VOLUME_NORM;
    return true;
  }

  bool SetVolume(float scalar) override {
    if (channels_ == 0) return false;
    pa_cvolume volume;
    pa_cvolume_set(&volume, channels_, static_cast<pa_volume_t>(scalar * PA_VOLUME_NORM));
    bool done = false;
    return Wait(pa_context_set_sink_volume_by_name(context_, kDefaultSink, &volume, &OnSuccess,
                                                   &done)) &&
           done;
  }

 private:
  struct SinkVolume {
    bool found = false;
    pa_cvolume volume{};
  };

  static void OnSuccess(pa_context*, int success, void* done) {
    *static_cast<bool*>(done) = success != 0;
  }

  static void OnSinkInfo(pa_context*, const pa_sink_info* info, int end, void* data) {
    if (end || !info) return;
    auto* sink = static_cast<SinkVolume*>(data);
    sink->found = true;
    sink->volume = info->volume;
  }

  // One round of the loop, waiting no later than `deadline`.
  bool Iterate(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    return pa_mainloop_prepare(loop_, static_cast<int>(left.count())) >= 0 &&
           pa_mainloop_poll(loop_) >= 0 && pa_mainloop_dispatch(loop_) >= 0;
  }

  // Runs the loop until `operation` is done; false when it failed or took
  // too long (it is then cancelled).
  bool Wait(pa_operation* operation) {
    if (!operation) return false;
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    bool ok = true;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
      if (!Iterate(deadline)) {
        pa_operation_cancel(operation);
        ok = false;
        break;
      }
    }
    ok = ok && pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return ok;
  }

  pa_mainloop* loop_;
  pa_context* context_ = nullptr;
  uint8_t channels_ = 0;
};

}  // namespace

std::unique_ptr<SpeakerEndpoint> OpenDefaultSpeaker() {
  auto speaker = std::make_unique<PulseSpeaker>();
  if (!speaker->Connect()) return nullptr;
  return speaker;
}

#else  // !ZUMOVA_HAVE_PULSE

// Built without a sound-server client: there is no device to reach.
std::unique_ptr<SpeakerEndpoint> OpenDefaultSpeaker() { return nullptr; }

#endif  // ZUMOVA_HAVE_PULSE
