#ifndef METRICS_METRION_ROOM_LOGIC_CONCRETE_H_
#define METRICS_METRION_ROOM_LOGIC_CONCRETE_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "metrics/metrion_room_logic.h"
#include "metrics/qoe_data_collect_pool.h"

namespace qoe {

// Turns the host's media callbacks into samples: frame counts, gaps above
// 200 ms between remote, right-view and audio frames, resolution changes and
// bitrates.
class MetrionRoomLogicConcrete final : public MetrionRoomLogic {
 public:
  MetrionRoomLogicConcrete() = default;

  void onRemoteVideoFrame(int32_t width, int32_t height, int32_t unused) override;
  void onReservedVideo(int32_t a, int32_t b, int32_t c) override;
  void onLocalVideoFrame(int32_t width, int32_t height, int32_t unused) override;
  void onRightVideoFrame(int32_t width, int32_t height, int32_t unused) override;
  void onLeftVideoFrame(int32_t width, int32_t height, int32_t unused) override;
  void onAudioFrame(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) override;
  void onReservedAudio1(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) override;
  void onReservedAudio2(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) override;
  void onBitrates(const QoEBitrateInfo* info) override;

  // An enter-room start makes the first frames after it start new gap
  // measurements.
  void onClassroomEvent(const std::string& eventId, int32_t code, const std::string& info,
                        const std::string& type);

  // Forgets the reported resolutions, so that the next frame of each slot
  // reports its size again; called when the library's start empties the pool.
  void resetResolutions();

  void setCollectPool(std::shared_ptr<QoEDataCollectPool> pool);
  void releaseCollectPool();

  // The host calls in whether or not a run is started. Between runs nothing
  // aggregates the pool, so samples are dropped then (gaps are still
  // measured); a run sets this while it lasts.
  void setRunning(bool running);

 private:
  struct Size {
    int32_t width = 0;
    int32_t height = 0;
  };
  // Under the lock: the pool to push into, none between runs.
  std::shared_ptr<QoEDataCollectPool> poolLocked() const {
    return running_ ? collectPool_ : nullptr;
  }
  // Under the lock: the gap to push (0 for none), and the new last time.
  int64_t gapLocked(int64_t& lastMs, int32_t thresholdMs, int64_t now);
  // Under the lock: the resolution text to push, empty when unchanged.
  std::string resolutionLocked(Size& stored, int32_t width, int32_t height);

  std::mutex mutex_;
  std::shared_ptr<QoEDataCollectPool> collectPool_;
  bool running_ = false;
  int64_t lastRemoteFrameMs_ = 0;
  int64_t lastAudioMs_ = 0;
  int64_t lastRightFrameMs_ = 0;
  int32_t remoteGapMs_ = 200;
  int32_t audioGapMs_ = 200;
  int32_t rightGapMs_ = 200;
  Size remote_;
  Size local_;
  Size right_;
  Size left_;
};

}  // namespace qoe

#endif  // METRICS_METRION_ROOM_LOGIC_CONCRETE_H_
