/*
 * Tests MetrionEntranceConcrete end to end against loopback autoconf and collector services. Each
 * test shrinks a second to 10 ms, applies a quiet config and points the service hosts at the
 * loopback. TearDown drops the entrance and waits for its loops before it restores the log
 * reference, upload type, config and second length, which are process-wide. Tests call
 * drainForTests before reading the pools, so that queued entries have already been applied.
 */
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "metrics/log_reference.h"
#include "metrics/metrion_entrance_concrete.h"
#include "metrics/metrion_settings.h"
#include "metrics/task_loop.h"
#include "metrics/tests/support/loopback_services.h"
#include "metrics/tests/support/quiet_config.h"
#include "metrics/tests/support/recording_log.h"
#include "metrics/upload/upload_type.h"
#include "testing/support/wait_until.h"

namespace qoe {
namespace {

using metrion_testing::Answer;
using metrion_testing::LoopbackServices;
using metrion_testing::Received;
using metrion_testing::RecordingLog;
using metrion_testing::ServiceHostOverride;

constexpr char kEventPath[] = "/topics/qoe_room_event";

// Waits (at most a minute) until `condition` holds.
bool eventually(const std::function<bool()>& condition) {
  // Returns whether the condition held before the minute ran out.
  return testing_support::WaitUntil(condition, std::chrono::seconds(60));
}

// The "event_info" of every event record received, in order.
std::vector<std::string> receivedEventInfos(const std::vector<Received>& requests) {
  std::vector<std::string> infos;
  for (const Received& r : requests) {
    if (r.path != kEventPath) continue;
    rapidjson::Document body;
    body.Parse(r.body.c_str());
    for (const auto& record : body["records"].GetArray()) {
      // Each request body holds a "records" array whose elements carry the event fields under
      // "value".
      infos.push_back(record["value"]["event_info"].GetString());
    }
  }
  return infos;
}

class EntranceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setSecondLengthMsForTests(10);
    applyConfig(metrion_testing::quietConfig());
    entrance_ = std::make_shared<MetrionEntranceConcrete>();
    entrance_->setLog(log_);
  }
  void TearDown() override {
    entrance_.reset();
    ASSERT_TRUE(waitForReleasedLoops(std::chrono::seconds(30)));
    setLogReference({});
    setUploadType(0);
    applyConfig(QoEConfig());
    setSecondLengthMsForTests(1000);
  }
  std::shared_ptr<QoEDataCollectPool> pool() { return entrance_->collectPoolForTests(); }

  LoopbackServices services_;
  ServiceHostOverride hosts_{services_.host()};
  std::shared_ptr<RecordingLog> log_ = std::make_shared<RecordingLog>();
  std::shared_ptr<MetrionEntranceConcrete> entrance_;
};

TEST_F(EntranceTest, SamplesFlowOnlyWhileRunning) {
  auto room = entrance_->getRoomLogic();
  // Each handleCollectData call aggregates the pool into a new record, and "dvf" is its count of
  // remote video frames.
  auto framesAggregated = [this] { return pool()->handleCollectData()->at("dvf"); };
  // Before start, samples, events and frames are all expected to be dropped, so dvf stays 0.
  entrance_->enterDouble("cpu", 1.5);
  entrance_->enterEvent("custom", 0, "before", "");
  room->onRemoteVideoFrame(640, 480, 0);
  EXPECT_EQ(framesAggregated(), "0");
  entrance_->start();
  room->onRemoteVideoFrame(640, 480, 0);
  EXPECT_EQ(framesAggregated(), "1");
  entrance_->enterDouble("cpu", 2.5);
  entrance_->enterInt("ct", -7);
  entrance_->enterFloat("ele", 0.25f);
  // An empty key is accepted like any other.
  entrance_->enterString("", "empty key");
  entrance_->enterEvent("custom", 0, "after", "");
  entrance_->drainForTests();
  EXPECT_EQ(pool()->lastDouble("cpu"), 2.5);
  EXPECT_EQ(pool()->lastInt64("ct"), -7);
  EXPECT_EQ(pool()->lastDouble("ele"), 0.25);
  EXPECT_EQ(pool()->lastString(""), "empty key");
  auto events = entrance_->flowManagerForTests()->records();
  // Only the event entered while running is recorded.
  ASSERT_EQ(events->size(), 1u);
  EXPECT_EQ(events->at(0).at("event_info"), "after");
  entrance_->stop();
  // After stop the new cpu sample and the frame are dropped, so cpu keeps 2.5 and dvf reads 0.
  entrance_->enterDouble("cpu", 9.0);
  room->onRemoteVideoFrame(640, 480, 0);
  entrance_->drainForTests();
  EXPECT_EQ(pool()->lastDouble("cpu"), 2.5);
  EXPECT_EQ(framesAggregated(), "0");
}

TEST_F(EntranceTest, StartAndStopLogEveryCallAndActOnce) {
  entrance_->start();
  entrance_->start();
  entrance_->stop();
  entrance_->stop();
  // Every call is logged, including the repeated ones.
  EXPECT_EQ(log_->lines(),
            (std::vector<std::string>{
                "info MetrionEntranceConcrete: start", "info MetrionEntranceConcrete: start",
                "info MetrionEntranceConcrete: stop", "info MetrionEntranceConcrete: stop"}));
  // Waits for the first request, so the autoconf request has been made before counting.
  ASSERT_TRUE(services_.waitFor([](const std::vector<Received>& r) { return !r.empty(); }));
  entrance_.reset();
  ASSERT_TRUE(waitForReleasedLoops(std::chrono::seconds(30)));
  // The second start did not set off a second autoconf request.
  EXPECT_EQ(services_.receivedOn("/grayclass/autoconf").size(), 1u);
}

TEST_F(EntranceTest, TheRunsClockOffsetSurvivesTheStartsClearing) {
  // This answer sets the clock offset and an upload type of 2.
  services_.setAutoconfDefault(Answer{200, "{\"tm2\":1,\"tm3\":1,\"win_qoe_upload_type\":2}", 0});
  // Pushed before start, so the start's clearing must remove it.
  pool()->pushInt64("ct", 5);
  // The console lines of the host thread show the order of the start's steps:
  // the pools are emptied before the clock-offset task is set off, so however
  // fast the service answers, its sample comes after the clearing.
  QoEConfig config = currentConfig();
  config.verboseLog = true;
  applyConfig(config);
  ::testing::internal::CaptureStdout();
  entrance_->start();
  // Verbose logging is switched back off as soon as start has returned, so the captured output
  // covers the start alone.
  config.verboseLog = false;
  applyConfig(config);
  const std::string console = ::testing::internal::GetCapturedStdout();
  const size_t cleared = console.find("QoEDataCollectPool:清池\n");
  const size_t offsetTaskStarted = console.find("QoETimeDiffTask: 启动\n");
  ASSERT_NE(cleared, std::string::npos);
  ASSERT_NE(offsetTaskStarted, std::string::npos);
  EXPECT_LT(cleared, offsetTaskStarted);
  EXPECT_EQ(pool()->lastInt64("ct"), 0);  // cleared by the start
  // The diff sample appears once the clock-offset task has an answer, after the clearing.
  ASSERT_TRUE(eventually([this] { return pool()->lastInt64("diff") != 0; }));
  EXPECT_EQ(uploadType(), 2);
}

TEST_F(EntranceTest, FinalBatchesOfEveryRunReachTheCollector) {
  // Events are uploaded under type 2.
  setUploadType(2);
  entrance_->start();
  for (int i = 0; i < 5; ++i) entrance_->enterEvent("e", 0, "run1-" + std::to_string(i), "");
  entrance_->drainForTests();
  entrance_->stop();
  entrance_->start();
  for (int i = 0; i < 3; ++i) entrance_->enterEvent("e", 0, "run2-" + std::to_string(i), "");
  entrance_->drainForTests();
  entrance_->stop();
  entrance_.reset();
  ASSERT_TRUE(waitForReleasedLoops(std::chrono::seconds(30)));
  auto infos = receivedEventInfos(services_.received());
  // Compared as multisets: order may vary, but every event of both runs arrives exactly once,
  // including the last batch of each run.
  EXPECT_EQ(std::multiset<std::string>(infos.begin(), infos.end()),
            (std::multiset<std::string>{"run1-0", "run1-1", "run1-2", "run1-3", "run1-4", "run2-0",
                                        "run2-1", "run2-2"}));
}

// Stop ends capture whatever the flag says by then: a second initialisation
// may clear it while capture runs, or set it while nothing was started.
TEST_F(EntranceTest, StopAlwaysEndsCapture) {
  // The entrance gets its own capture object, so the test can check whether it is stopped.
  auto capture = std::make_shared<QoEDataCommCapture>();
  entrance_ = std::make_shared<MetrionEntranceConcrete>(capture);
  const size_t linesBefore = log_->lines().size();  // the replaced entrance's stop
  QoEConfig config = currentConfig();
  config.captureIntervalSec = 100000;
  config.captureEnabled = true;
  applyConfig(config);  // a second initialisation while stopped
  entrance_->stop();
  // Stopped even though the config turned capture on while nothing ran.
  EXPECT_TRUE(capture->stopped());
  entrance_->start();
  EXPECT_FALSE(capture->stopped());
  config.captureEnabled = false;
  applyConfig(config);  // and another while running
  entrance_->stop();
  EXPECT_TRUE(capture->stopped());
  // One stop, one start and one more stop since the count was taken.
  EXPECT_EQ(log_->lines().size() - linesBefore, 3u);
}

// Four producer threads, a thread that starts and stops 30 times, and a thread that keeps
// reapplying the config all run at once; the only results checked are that events arrive and none
// twice.
TEST_F(EntranceTest, HostThreadsRacingStartStopAndReinitialisation) {
  setUploadType(2);
  QoEConfig config = currentConfig();
  config.handleIntervalSec = 1;
  config.uploadIntervalSec = 1;
  config.eventUploadIntervalSec = 1;
  applyConfig(config);
  std::atomic<bool> done{false};
  std::vector<std::thread> hosts;
  for (int t = 0; t < 4; ++t) {
    hosts.emplace_back([this, t, &done] {
      auto room = entrance_->getRoomLogic();
      for (int i = 0; !done; ++i) {
        entrance_->enterInt64("alp", i);
        entrance_->enterString("uid", "u" + std::to_string(t));
        entrance_->enterEvent("e", t, std::to_string(t) + "-" + std::to_string(i), "");
        room->onRemoteVideoFrame(640, 480, 0);
      }
    });
  }
  std::thread toggler([this] {
    for (int i = 0; i < 30; ++i) {
      entrance_->start();
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      entrance_->stop();
    }
  });
  std::thread reinit([&done, config]() mutable {
    for (int i = 0; !done; ++i) {
      // Alternates the handle interval between 1 and 2 so that each apply changes the config.
      config.handleIntervalSec = 1 + i % 2;
      config.verboseLog = false;
      applyConfig(config);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  toggler.join();
  done = true;
  for (auto& h : hosts) h.join();
  reinit.join();
  entrance_.reset();
  ASSERT_TRUE(waitForReleasedLoops(std::chrono::seconds(60)));
  // No event record was sent twice.
  auto infos = receivedEventInfos(services_.received());
  // A duplicate info would make the set smaller than the list.
  EXPECT_EQ(std::set<std::string>(infos.begin(), infos.end()).size(), infos.size());
  EXPECT_FALSE(infos.empty());
}

}  // namespace
}  // namespace qoe
