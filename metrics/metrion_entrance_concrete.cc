/*
 * Builds the measurement pipeline and drives its runs. The host's samples are posted to the
 * entrance loop and pushed into the collect pool, and events go to the room logic at once and to
 * the flow manager through the loop. The handle task moves data from the collect pool into the
 * record pool, the upload tasks send from the record pool and the flow manager, and capture and
 * clock-offset tasks also feed the collect pool. start and stop are serialised by one mutex and
 * flip the atomic stopped_ flag, which gates every entry both when it is posted and when it runs.
 * shutdown is the unload path; the destructor stops again and unhooks every pool.
 */
#include "metrics/metrion_entrance_concrete.h"

#include <future>
#include <utility>

#include "metrics/log_reference.h"
#include "metrics/metrion_settings.h"
#include "metrics/qoe_clock.h"

namespace qoe {
namespace {

constexpr char kTag[] = "MetrionEntranceConcrete";

}  // namespace

// Delegates with a capture over this machine's platform and the process-wide text cache.
MetrionEntranceConcrete::MetrionEntranceConcrete()
    : MetrionEntranceConcrete(std::make_shared<QoEDataCommCapture>()) {}

MetrionEntranceConcrete::MetrionEntranceConcrete(std::shared_ptr<QoEDataCommCapture> capture) {
  wireComponents(std::move(capture));
}

MetrionEntranceConcrete::~MetrionEntranceConcrete() { destroyComponents(); }

void MetrionEntranceConcrete::wireComponents(std::shared_ptr<QoEDataCommCapture> capture) {
  // Every component that reads or writes samples is handed this one collect pool, so the pools
  // must exist before the tasks are wired to them.
  collectPool_ = std::make_shared<QoEDataCollectPool>();
  recordPool_ = std::make_shared<QoEDataRecordPool>();
  flowManager_ = std::make_shared<QoeFlowManager>();
  flowManager_->setCollectPool(collectPool_);
  handleTask_ = std::make_shared<QoEDataHandleTimerTask>();
  handleTask_->setSourcePool(collectPool_);
  handleTask_->setTargetPool(recordPool_);
  uploadTask_ = std::make_shared<QoEDataUploadTask>();
  uploadTask_->setRecordPool(recordPool_);
  eventUploadTask_ = std::make_shared<QoEEventUploadTask>();
  eventUploadTask_->setFlowManager(flowManager_);
  eventUploadTask_->setCollectPool(collectPool_);
  commCapture_ = std::move(capture);
  commCapture_->setCollectPool(collectPool_);
  // The flag is read from the configuration current at construction; a later configuration does
  // not reach this task.
  timeDiffTask_ = std::make_shared<QoETimeDiffTask>(currentConfig().autoconfHostFlag);
  timeDiffTask_->setCollectPool(collectPool_);
  // The loop that runs every posted entry; shutdown takes it away.
  loop_ = makeTaskLoop("MetrionEntranceConcreteLoop");
  roomLogic_ = std::make_shared<MetrionRoomLogicConcrete>();
  roomLogic_->setCollectPool(collectPool_);
}

void MetrionEntranceConcrete::destroyComponents() {
  // Stopped first so no task or tick touches a pool while it is released; stopRun does nothing
  // when already stopped.
  stop();
  // The final uploads took their batches at stop and keep what they need, so
  // the pools can be let go at once.
  handleTask_->releaseSourcePool();
  handleTask_->releaseTargetPool();
  uploadTask_->releaseRecordPool();
  eventUploadTask_->releaseSources();
  timeDiffTask_->releaseCollectPool();
  commCapture_->releaseCollectPool();
  roomLogic_->releaseCollectPool();
  flowManager_->releaseCollectPool();
  // Cleared as well as reset, so any other holder of these pools sees them empty.
  collectPool_->clear();
  recordPool_->clear();
  flowManager_->clear();
  collectPool_.reset();
  recordPool_.reset();
  flowManager_.reset();
  roomLogic_.reset();
}

template <typename Work>
void MetrionEntranceConcrete::postWhileRunning(Work&& work) {
  // Checked here to skip posting while stopped, and again inside the posted work, because a stop
  // can come between the two.
  if (stopped_) return;
  std::weak_ptr<MetrionEntranceConcrete> weak = weak_from_this();
  // Taken so that shutdown cannot take loop_ away mid-post; once it is gone, entries are dropped.
  std::lock_guard<std::mutex> lock(loopMutex_);
  if (!loop_) return;
  loop_->post(
      [weak, work = std::forward<Work>(work)]() mutable {
        // The weak reference lets queued work run after the entrance is destroyed without touching
        // it.
        auto self = weak.lock();
        if (!self || self->stopped_) return;
        work(*self);
      },
      2);
}

void MetrionEntranceConcrete::enterInt(const std::string& key, int32_t value) {
  // Widened to int64, so both integer kinds end up as the same pool entry type.
  enterInt64(key, value);
}

void MetrionEntranceConcrete::enterInt64(const std::string& key, int64_t value) {
  postWhileRunning(
      [key, value](MetrionEntranceConcrete& self) { self.collectPool_->pushInt64(key, value); });
}

void MetrionEntranceConcrete::enterFloat(const std::string& key, float value) {
  postWhileRunning([key, value](MetrionEntranceConcrete& self) {
    // Widened exactly: 0.1f is stored as about 0.10000000149, not 0.1.
    self.collectPool_->pushDouble(key, static_cast<double>(value));
  });
}

void MetrionEntranceConcrete::enterDouble(const std::string& key, double value) {
  postWhileRunning(
      [key, value](MetrionEntranceConcrete& self) { self.collectPool_->pushDouble(key, value); });
}

void MetrionEntranceConcrete::enterString(const std::string& key, const std::string& value) {
  postWhileRunning(
      [key, value](MetrionEntranceConcrete& self) { self.collectPool_->pushString(key, value); });
}

void MetrionEntranceConcrete::enterEvent(const std::string& eventId, int32_t code,
                                         const std::string& info, const std::string& type) {
  // The room logic sees the event on the caller's thread, even while stopped; only the flow
  // manager's record waits for the loop and the running check.
  roomLogic_->onClassroomEvent(eventId, code, info, type);
  // Timestamped on entry, so a backlog on the loop does not shift the event's time.
  const int64_t tm = systemNowMs();
  postWhileRunning([eventId, code, tm, info, type](MetrionEntranceConcrete& self) {
    self.flowManager_->onEvent(eventId, code, tm, info, type);
  });
}

void MetrionEntranceConcrete::start() {
  // Logged before the lock: a host that starts or stops from inside its log
  // call must not deadlock.
  reportInfo(kTag, "start");
  std::lock_guard<std::mutex> lock(startStopMutex_);
  // A start while already running does nothing.
  if (!stopped_) return;
  // The pools are emptied before the clock-offset task starts, so that its
  // one "diff" sample of the run is never wiped by this clearing.
  collectPool_->clear();
  recordPool_->clear();
  flowManager_->clear();
  roomLogic_->resetResolutions();
  roomLogic_->setRunning(true);
  timeDiffTask_->start();
  // Capture starts only if enabled in the configuration at this start; stopRun stops it either
  // way.
  if (currentConfig().captureEnabled) commCapture_->start();
  handleTask_->start();
  uploadTask_->start();
  eventUploadTask_->start();
  // Cleared last, so entries arriving while the tasks start are dropped.
  stopped_ = false;
}

void MetrionEntranceConcrete::stop() {
  reportInfo(kTag, "stop");
  stopRun();
}

void MetrionEntranceConcrete::stopRun() {
  std::lock_guard<std::mutex> lock(startStopMutex_);
  if (stopped_) return;
  // Set before the tasks stop, so new entries and work already queued are dropped meanwhile.
  stopped_ = true;
  roomLogic_->setRunning(false);
  // Whatever the flag says now: a second initialisation may have cleared it
  // while capture runs.
  commCapture_->stop();
  handleTask_->stop();
  uploadTask_->stop();
  eventUploadTask_->stop();
  timeDiffTask_->stop();
  // The sequence counters are reset for the next run.
  recordPool_->resetSeq();
  flowManager_->resetSeq();
}

void MetrionEntranceConcrete::setLog(std::weak_ptr<MetrionLog> log) {
  setLogReference(std::move(log));
}

std::shared_ptr<MetrionRoomLogic> MetrionEntranceConcrete::getRoomLogic() { return roomLogic_; }

void MetrionEntranceConcrete::shutdown(std::chrono::steady_clock::time_point deadline) {
  // The uploads are sent only after stopRun, so no new samples reach the pools while they drain.
  stopRun();
  // The loops without a final upload end now, while the uploads are sent.
  handleTask_->dropLoop();
  commCapture_->dropLoop();
  timeDiffTask_->dropLoop();
  // Each upload runner works through its queue until the deadline before its loop is let go, so
  // the final batches can be sent.
  uploadTask_->runner()->drainAndDropLoop(deadline);
  eventUploadTask_->runner()->drainAndDropLoop(deadline);
  std::shared_ptr<qoecomm::EventLoop> loop;
  {
    std::lock_guard<std::mutex> lock(loopMutex_);
    // Moved out under the lock so later posts find no loop; the loop is released when the local
    // goes out of scope, after the lock is freed.
    loop = std::move(loop_);
  }
}

void MetrionEntranceConcrete::drainForTests() {
  auto drained = std::make_shared<std::promise<void>>();
  std::future<void> done = drained->get_future();
  {
    std::lock_guard<std::mutex> lock(loopMutex_);
    if (!loop_) return;
    // The promise is set only when the loop reaches this marker, behind the work posted before it.
    loop_->post([drained] { drained->set_value(); }, 2);
  }
  // After shutdown there is no loop, and the method returns above without waiting.
  done.wait();
}

}  // namespace qoe
