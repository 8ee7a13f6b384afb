#include "subprocess/speaker_volume.h"

#include <utility>

namespace {

// Below this the speakers count as silent.
constexpr float kSilentVolume = 0.05f;
constexpr float kAudibleVolume = 0.2f;

SpeakerOpener& TestOpener() {
  static SpeakerOpener* opener = new SpeakerOpener();
  return *opener;
}

}  // namespace

void CancelMute(SpeakerEndpoint& speaker) {
  if (!speaker.SetMute(false)) return;
  float volume = 0;
  if (!speaker.GetVolume(&volume)) return;
  if (volume < kSilentVolume) speaker.SetVolume(kAudibleVolume);
}

void CancelMute() {
  const SpeakerOpener& test = TestOpener();
  std::unique_ptr<SpeakerEndpoint> speaker = test ? test() : OpenDefaultSpeaker();
  if (speaker) CancelMute(*speaker);
}

SpeakerOpener SetSpeakerOpenerForTesting(SpeakerOpener opener) {
  return std::exchange(TestOpener(), std::move(opener));
}
