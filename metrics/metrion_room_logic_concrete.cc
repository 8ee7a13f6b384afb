/*
 * Turns the host's media callbacks into pool samples, using one mutex to guard the pool pointer,
 * the running flag, the last-frame times and the stored sizes. Each callback holds the lock only
 * to pick the pool and update that state, then pushes after letting it go, so the pool's own lock
 * is never taken inside this one. Between runs poolLocked gives no pool and samples are dropped,
 * but gaps and sizes still update. An enter-room start clears the last-frame times, and
 * resetResolutions clears the sizes.
 */
#include "metrics/metrion_room_logic_concrete.h"

#include <utility>

#include "metrics/qoe_clock.h"
#include "metrics/qoe_key_names.h"

namespace qoe {

using namespace QoEKeyNames;

// The first frame after a reset (lastMs 0) only records its time. With the 200 ms threshold: last
// 1000 and now 1350 give 350, while now 1150 gives 0. Either way lastMs moves to now, so each gap
// is measured from the previous frame.
int64_t MetrionRoomLogicConcrete::gapLocked(int64_t& lastMs, int32_t thresholdMs, int64_t now) {
  int64_t gap = 0;
  if (lastMs != 0 && now - lastMs > thresholdMs) gap = now - lastMs;
  lastMs = now;
  return gap;
}

// A change of either dimension is a new resolution.
std::string MetrionRoomLogicConcrete::resolutionLocked(Size& stored, int32_t width,
                                                       int32_t height) {
  // Returns empty when the size is unchanged, so each size is pushed once per change; after a
  // reset the stored 0x0 makes a 1280x720 frame report 1280x720 again.
  if (width == stored.width && height == stored.height) return std::string();
  stored.width = width;
  stored.height = height;
  return std::to_string(width) + "x" + std::to_string(height);
}

void MetrionRoomLogicConcrete::onRemoteVideoFrame(int32_t width, int32_t height, int32_t) {
  const int64_t now = steadyNowMs();
  std::shared_ptr<QoEDataCollectPool> pool;
  int64_t gap;
  std::string resolution;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pool = poolLocked();
    gap = gapLocked(lastRemoteFrameMs_, remoteGapMs_, now);
    resolution = resolutionLocked(remote_, width, height);
  }
  // Gap and size state was updated even without a pool, so the first frame of a run is measured
  // against frames seen before it.
  if (!pool) return;
  // Each remote frame pushes a count of 1, and the pool sums kDvf over the period into the frame
  // total.
  if (gap > 0) pool->pushInt64(kVdd, gap);
  pool->pushInt64(kDvf, 1);
  if (!resolution.empty()) pool->pushString(kVrdr, resolution);
}

void MetrionRoomLogicConcrete::onReservedVideo(int32_t, int32_t, int32_t) {}

void MetrionRoomLogicConcrete::onLocalVideoFrame(int32_t width, int32_t height, int32_t) {
  std::shared_ptr<QoEDataCollectPool> pool;
  std::string resolution;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pool = poolLocked();
    resolution = resolutionLocked(local_, width, height);
  }
  if (!pool) return;
  if (!resolution.empty()) pool->pushString(kVrul, resolution);
  pool->pushInt64(kUvf, 1);
}

void MetrionRoomLogicConcrete::onRightVideoFrame(int32_t width, int32_t height, int32_t) {
  const int64_t now = steadyNowMs();
  std::shared_ptr<QoEDataCollectPool> pool;
  int64_t gap;
  std::string resolution;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pool = poolLocked();
    resolution = resolutionLocked(right_, width, height);
    gap = gapLocked(lastRightFrameMs_, rightGapMs_, now);
  }
  if (!pool) return;
  if (!resolution.empty()) pool->pushString(kVrrr, resolution);
  pool->pushInt64(kVrfr, 1);
  if (gap > 0) pool->pushInt64(kVrd, gap);
}

void MetrionRoomLogicConcrete::onLeftVideoFrame(int32_t width, int32_t height, int32_t) {
  std::shared_ptr<QoEDataCollectPool> pool;
  std::string resolution;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pool = poolLocked();
    resolution = resolutionLocked(left_, width, height);
  }
  if (!pool) return;
  if (!resolution.empty()) pool->pushString(kVrrl, resolution);
  pool->pushInt64(kVrfl, 1);
}

void MetrionRoomLogicConcrete::onAudioFrame(int32_t, int32_t, int32_t, int32_t, int32_t) {
  const int64_t now = steadyNowMs();
  std::shared_ptr<QoEDataCollectPool> pool;
  int64_t gap;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pool = poolLocked();
    gap = gapLocked(lastAudioMs_, audioGapMs_, now);
  }
  if (pool && gap > 0) pool->pushInt64(kAdd, gap);
}

void MetrionRoomLogicConcrete::onReservedAudio1(int32_t, int32_t, int32_t, int32_t, int32_t) {}

void MetrionRoomLogicConcrete::onReservedAudio2(int32_t, int32_t, int32_t, int32_t, int32_t) {}

// The unsigned 32-bit rates widen to int64 unchanged, so a rate above 2^31 stays positive.
void MetrionRoomLogicConcrete::onBitrates(const QoEBitrateInfo* info) {
  if (!info) return;
  std::shared_ptr<QoEDataCollectPool> pool;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pool = poolLocked();
  }
  if (!pool) return;
  pool->pushInt64(kUvb, static_cast<int64_t>(info->uvb));
  pool->pushInt64(kDvb, static_cast<int64_t>(info->dvb));
  pool->pushInt64(kUab, static_cast<int64_t>(info->uab));
  pool->pushInt64(kDab, static_cast<int64_t>(info->dab));
}

void MetrionRoomLogicConcrete::onClassroomEvent(const std::string& eventId, int32_t,
                                                const std::string&, const std::string&) {
  // Only this id clears the three gap clocks, so the first frame after entering a room is not
  // measured against a frame from before it.
  if (eventId == kEventClassroomEnterroomEnterroomStart) {
    std::lock_guard<std::mutex> lock(mutex_);
    lastRemoteFrameMs_ = 0;
    lastAudioMs_ = 0;
    lastRightFrameMs_ = 0;
  }
  // Exit, remote user online/offline and remote camera start/stop are known
  // events with nothing to do here; any other id is ignored.
}

void MetrionRoomLogicConcrete::resetResolutions() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Sizes go back to 0x0, so the next frame of any nonzero size is reported again.
  remote_ = local_ = right_ = left_ = Size();
}

// A pool set here is not pushed to until setRunning(true); the two calls may come in either order.
void MetrionRoomLogicConcrete::setCollectPool(std::shared_ptr<QoEDataCollectPool> pool) {
  std::lock_guard<std::mutex> lock(mutex_);
  collectPool_ = std::move(pool);
}

void MetrionRoomLogicConcrete::releaseCollectPool() { setCollectPool(nullptr); }

void MetrionRoomLogicConcrete::setRunning(bool running) {
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = running;
}

}  // namespace qoe
