#include "subprocess/speaker_volume.h"

#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// Below this the speakers count as silent.
constexpr float kSilentVolume = 0.05f;
constexpr float kAudibleVolume = 0.2f;

// The opener tests put in; read by the thread that does the work.
struct TestOpenerSlot {
  std::mutex mutex;
  SpeakerOpener opener;
};

TestOpenerSlot& TestOpener() {
  static TestOpenerSlot* slot = new TestOpenerSlot();
  return *slot;
}

// Whether a thread does the work now, and whether it is to do it once more.
struct CancelMuteRuns {
  std::mutex mutex;
  bool running = false;
  bool again = false;
};

CancelMuteRuns& Runs() {
  static CancelMuteRuns* runs = new CancelMuteRuns();
  return *runs;
}

void CancelMuteOfDefaultSpeaker() {
  SpeakerOpener test;
  {
    std::lock_guard<std::mutex> lock(TestOpener().mutex);
    test = TestOpener().opener;
  }
  std::unique_ptr<SpeakerEndpoint> speaker = test ? test() : OpenDefaultSpeaker();
  if (speaker) CancelMute(*speaker);
}

void CancelMuteThread() {
  CancelMuteRuns& runs = Runs();
  for (;;) {
    CancelMuteOfDefaultSpeaker();
    std::lock_guard<std::mutex> lock(runs.mutex);
    if (!runs.again) {
      runs.running = false;
      return;
    }
    runs.again = false;
  }
}

}  // namespace

void CancelMute(SpeakerEndpoint& speaker) {
  if (!speaker.SetMute(false)) return;
  float volume = 0;
  if (!speaker.GetVolume(&volume)) return;
  if (volume < kSilentVolume) speaker.SetVolume(kAudibleVolume);
}

void StartCancelMute() {
  CancelMuteRuns& runs = Runs();
  {
    std::lock_guard<std::mutex> lock(runs.mutex);
    if (runs.running) {
      runs.again = true;
      return;
    }
    runs.running = true;
  }
  try {
    std::thread(CancelMuteThread).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the speakers stay as they are, silently.
    std::lock_guard<std::mutex> lock(runs.mutex);
    runs.running = false;
  }
}

SpeakerOpener SetSpeakerOpenerForTesting(SpeakerOpener opener) {
  std::lock_guard<std::mutex> lock(TestOpener().mutex);
  return std::exchange(TestOpener().opener, std::move(opener));
}
