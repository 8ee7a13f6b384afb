#ifndef METRICS_METRION_ROOM_LOGIC_H_
#define METRICS_METRION_ROOM_LOGIC_H_

#include <cstdint>
#include <memory>

// One bitrate report of the host's media engine.
struct QoEBitrateInfo {
  uint32_t dvb;
  uint32_t uvb;
  uint32_t dab;
  uint32_t uab;
};

namespace qoe {

// The host's media callbacks. Call from any thread, whether or not the
// library is started.
class MetrionRoomLogic : public std::enable_shared_from_this<MetrionRoomLogic> {
 public:
  virtual ~MetrionRoomLogic() = default;
  virtual void onRemoteVideoFrame(int32_t width, int32_t height, int32_t unused) = 0;
  virtual void onReservedVideo(int32_t a, int32_t b, int32_t c) = 0;
  virtual void onLocalVideoFrame(int32_t width, int32_t height, int32_t unused) = 0;
  virtual void onRightVideoFrame(int32_t width, int32_t height, int32_t unused) = 0;
  virtual void onLeftVideoFrame(int32_t width, int32_t height, int32_t unused) = 0;
  virtual void onAudioFrame(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) = 0;
  virtual void onReservedAudio1(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) = 0;
  virtual void onReservedAudio2(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) = 0;
  virtual void onBitrates(const QoEBitrateInfo* info) = 0;
};

}  // namespace qoe

#endif  // METRICS_METRION_ROOM_LOGIC_H_
