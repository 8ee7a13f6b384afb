#ifndef SUBPROCESS_SPEAKER_VOLUME_H_
#define SUBPROCESS_SPEAKER_VOLUME_H_

#include <functional>
#include <memory>

// The system's default playback device: its mute switch and its master
// volume as a scalar from 0 to 1. Each operation answers false when it
// failed.
class SpeakerEndpoint {
 public:
  virtual ~SpeakerEndpoint() = default;
  virtual bool SetMute(bool mute) = 0;
  virtual bool GetVolume(float* scalar) = 0;
  virtual bool SetVolume(float scalar) = 0;
};

// The default playback device, or null when there is none to reach (no sound
// server, or none built in).
std::unique_ptr<SpeakerEndpoint> OpenDefaultSpeaker();

// Makes the speakers audible: unmutes `speaker` and, when its volume is
// below 0.05, sets it to 0.2. A failing step skips the rest; nothing is
// reported either way.
void CancelMute(SpeakerEndpoint& speaker);

// CancelMute on the default playback device, done on a thread of its own:
// returns at once, since a sound server that is slow to answer must not hold
// the page's thread. A call while one runs makes it run once more when done,
// so calls never pile up threads.
void StartCancelMute();

// Tests: the device StartCancelMute() opens (an empty function restores the
// system's). Returns the previous opener.
using SpeakerOpener = std::function<std::unique_ptr<SpeakerEndpoint>()>;
SpeakerOpener SetSpeakerOpenerForTesting(SpeakerOpener opener);

#endif  // SUBPROCESS_SPEAKER_VOLUME_H_
