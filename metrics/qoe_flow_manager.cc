/*
 * Handles the enter-room flow of QoeFlowManager, forwarding every event to the inherited push
 * together with the current trace id. The enter-room start event reseeds the generator from the
 * wall clock in whole seconds. It mixes hashes of the last uid and did with the start time and a
 * random draw into a new trace id, and stores that id in the collect pool. Failed and succeed
 * events then carry the time since that start.
 */
#include "metrics/qoe_flow_manager.h"

#include "metrics/qoe_clock.h"
#include "metrics/qoe_key_names.h"

namespace qoe {

using namespace QoEKeyNames;

// Each character is sign-extended before mixing, so a byte from 0x80 to 0xFF adds a value near
// 2^32 (0xFF adds 0xFFFFFFFF). An empty text returns the seed unchanged.
uint32_t eventHash(const std::string& text, uint32_t seed) {
  uint32_t h = seed;
  for (char byte : text) {
    const uint32_t c = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(byte)));
    h ^= (h << 5) + c + (h >> 2);
  }
  return h;
}

void QoeFlowManager::onEvent(const std::string& eventId, int32_t code, int64_t tm,
                             const std::string& info, const std::string& type) {
  if (eventId == kEventClassroomEnterroomEnterroomStart) {
    // Two starts within the same second get the same random draws; the trace ids then differ only
    // through tm and the hashed ids.
    random_.seed(static_cast<uint32_t>(systemNowMs() / 1000));
    std::shared_ptr<QoEDataCollectPool> pool = collectPool();
    const std::string uid = pool ? pool->lastString(kUid) : std::string();
    const uint32_t h1 = eventHash(uid, random_.next());
    const std::string did = pool ? pool->lastString(kDid) : std::string();
    const uint32_t h2 = eventHash(did, random_.next());
    const uint64_t r3 = random_.next();
    // All additions wrap modulo 2^64, and r3 (at most 32767) is shifted into the upper half
    // alongside h1.
    uint64_t id = (static_cast<uint64_t>(h1) << 32) + h2 + static_cast<uint64_t>(tm) + (r3 << 32);
    // Ids that read as zero or negative are negated modulo 2^64.
    if (static_cast<int64_t>(id) <= 0) id = 0 - id;
    traceId_ = static_cast<int64_t>(id);
    if (pool) pool->pushInt64(kTraceId, traceId_);
    enterTime_ = tm;
    push(eventId, code, tm, info, type, traceId_, std::string());
    return;
  }
  // Before any start there is nothing to measure from: no duration.
  if ((eventId == kEventClassroomEnterroomEnterroomFailed ||
       eventId == kEventClassroomEnterroomEnterroomSucceed) &&
      enterTime_ >= 0 && tm > enterTime_) {
    const uint64_t elapsed = static_cast<uint64_t>(tm) - static_cast<uint64_t>(enterTime_);
    // Only the low 32 bits are kept and read as signed, so an elapsed time of 2^31 or more shows
    // as negative.
    const int32_t duration = static_cast<int32_t>(static_cast<uint32_t>(elapsed));
    push(eventId, code, tm, info, type, traceId_, formatInt64(duration));
    return;
  }
  push(eventId, code, tm, info, type, traceId_, std::string());
}

}  // namespace qoe
