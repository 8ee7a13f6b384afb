/*
 * Tests MetrionRoomLogicConcrete, whose frame, bitrate and classroom event callbacks push samples
 * into a shared collect pool. Gaps between frames are measured on a steady clock the fixture
 * drives by hand through steadyMs. The tests cover frame counts, gaps recorded only above 200 ms,
 * a room start resetting those gaps, per-slot resolution changes, unsigned bitrates, dropping
 * samples after the pool is released or while not running, and exact counting under concurrent
 * callbacks. SetUp attaches the pool and marks the logic running before any callback.
 */
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "metrics/metrion_room_logic_concrete.h"
#include "metrics/qoe_clock.h"
#include "metrics/qoe_data_collect_pool.h"

namespace qoe {
namespace {

// Atomic because callbacks read it from several threads in the concurrency test.
std::atomic<int64_t> steadyMs{1000};
int64_t fakeSteady() { return steadyMs.load(); }

class RoomLogicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    steadyMs = 1000;
    setSteadyClockForTests(&fakeSteady);
    room_->setCollectPool(pool_);
    room_->setRunning(true);
  }
  void TearDown() override { setSteadyClockForTests(nullptr); }

  QoERecord aggregate() { return *pool_->handleCollectData(); }

  std::shared_ptr<QoEDataCollectPool> pool_ = std::make_shared<QoEDataCollectPool>();
  std::shared_ptr<MetrionRoomLogicConcrete> room_ = std::make_shared<MetrionRoomLogicConcrete>();
};

TEST_F(RoomLogicTest, GapsAboveTwoHundredMillisecondsAreRecorded) {
  struct Case {
    int64_t gap;
    const char* vdd;
  };
  // Only gaps strictly above 200 ms count: 150 and 200 leave vdd at 0, while 201 records 201.
  for (const Case& c : {Case{150, "0"}, Case{200, "0"}, Case{201, "201"}}) {
    room_->onRemoteVideoFrame(640, 480, 0);
    steadyMs += c.gap;
    room_->onRemoteVideoFrame(640, 480, 0);
    QoERecord r = aggregate();
    EXPECT_EQ(r["vdd"], c.vdd) << c.gap;
    EXPECT_EQ(r["dvf"], "2");
    steadyMs += 10;
    // The start event resets gap tracking, so the next case's first frame does not report the time
    // since this one.
    room_->onClassroomEvent("classroom_enterroom_enterroom_start", 0, "", "");
  }
}

TEST_F(RoomLogicTest, EnteringARoomStartsNewGapMeasurements) {
  room_->onRemoteVideoFrame(1, 1, 0);
  room_->onRightVideoFrame(1, 1, 0);
  room_->onAudioFrame(0, 0, 0, 0, 0);
  steadyMs += 5000;
  // The 5000 ms pause spans a room start, so none of the three streams reports it as a gap.
  room_->onClassroomEvent("classroom_enterroom_enterroom_start", 0, "", "");
  room_->onRemoteVideoFrame(1, 1, 0);
  room_->onRightVideoFrame(1, 1, 0);
  room_->onAudioFrame(0, 0, 0, 0, 0);
  QoERecord r = aggregate();
  EXPECT_EQ(r["vdd"], "0");
  EXPECT_EQ(r["vrd"], "0");
  EXPECT_EQ(r["add"], "0");
  EXPECT_EQ(r["dvf"], "2");
  EXPECT_EQ(r["vrfr"], "2");
}

TEST_F(RoomLogicTest, AudioGapsWithoutFrameCounts) {
  for (int i = 0; i < 3; ++i) {
    room_->onAudioFrame(0, 0, 0, 0, 0);
    steadyMs += 250;
  }
  QoERecord r = aggregate();
  // Three frames 250 ms apart give two gaps, and audio frames add nothing to the video frame
  // counts.
  EXPECT_EQ(r["adds"], "250,250");
  EXPECT_EQ(r["addt"], "2");
  EXPECT_EQ(r["uvf"], "0");
  EXPECT_EQ(r["dvf"], "0");
}

TEST_F(RoomLogicTest, ResolutionChangesOfEitherDimensionAreReported) {
  struct Step {
    int32_t width;
    int32_t height;
    const char* reported;  // last "vrul" text after the frame
  };
  // Each size is reported only when it differs from the stored one, and a change in either
  // dimension is enough. Negative sizes are passed through as given.
  const Step steps[] = {
      {0, 0, ""},  // the stored size starts at 0x0
      {640, 480, "640x480"},
      {1280, 480, "1280x480"},
      {1280, 480, "1280x480"},
      {1280, 720, "1280x720"},
      {-640, 720, "-640x720"},
  };
  for (const Step& s : steps) {
    room_->onLocalVideoFrame(s.width, s.height, 0);
    EXPECT_EQ(pool_->lastString("vrul"), s.reported) << s.width << "x" << s.height;
  }
  // uvf counts all six frames, including those whose size did not change.
  EXPECT_EQ(aggregate()["uvf"], "6");
}

TEST_F(RoomLogicTest, EachSlotHasItsOwnKeys) {
  room_->onRemoteVideoFrame(320, 240, 0);
  room_->onRightVideoFrame(640, 360, 0);
  room_->onLeftVideoFrame(800, 600, 0);
  QoERecord r = aggregate();
  // The remote slot's size is read from the pool's last string, not from the aggregated record.
  EXPECT_EQ(pool_->lastString("vrdr"), "320x240");
  EXPECT_EQ(r["vrrr"], "640x360");
  EXPECT_EQ(r["vrrl"], "800x600");
  EXPECT_EQ(r["vrfr"], "1");
  EXPECT_EQ(r["vrfl"], "1");
}

TEST_F(RoomLogicTest, ResetResolutionsReportsTheSameSizeAgain) {
  room_->onLocalVideoFrame(640, 480, 0);
  pool_->clear();
  room_->resetResolutions();
  room_->onLocalVideoFrame(640, 480, 0);
  EXPECT_EQ(pool_->lastString("vrul"), "640x480");
}

TEST_F(RoomLogicTest, BitratesAreUnsigned) {
  // 2147483648 does not fit in int32 but must print unsigned; the nullptr call must add no sample,
  // so uabs holds one entry.
  QoEBitrateInfo info{100, 200, 300, 2147483648u};
  room_->onBitrates(&info);
  room_->onBitrates(nullptr);
  QoERecord r = aggregate();
  EXPECT_EQ(r["dvb"], "100");
  EXPECT_EQ(r["uvb"], "200");
  EXPECT_EQ(r["dab"], "300");
  EXPECT_EQ(r["uab"], "2147483648");
  EXPECT_EQ(r["uabs"], "2147483648");
}

TEST_F(RoomLogicTest, NothingIsPushedAfterTheReleaseOfThePool) {
  room_->releaseCollectPool();
  room_->onRemoteVideoFrame(640, 480, 0);
  EXPECT_EQ(aggregate()["dvf"], "0");
}

// Between runs nothing aggregates the pool: frames, bitrates and gaps are
// dropped rather than kept without bound. Gaps are still measured, so the
// first frame of a run does not report the time since the last run.
TEST_F(RoomLogicTest, NothingIsKeptBetweenRuns) {
  room_->onRemoteVideoFrame(640, 480, 0);
  aggregate();
  room_->setRunning(false);
  // 1000 rounds of 300 ms gaps while stopped, each above the 200 ms threshold, yet none may be
  // recorded.
  for (int i = 0; i < 1000; ++i) {
    steadyMs += 300;
    room_->onRemoteVideoFrame(640, 480, 0);
    room_->onLocalVideoFrame(320, 240, 0);
    room_->onRightVideoFrame(640, 480, 0);
    room_->onLeftVideoFrame(640, 480, 0);
    room_->onAudioFrame(0, 0, 0, 0, 0);
    QoEBitrateInfo bitrates{};
    room_->onBitrates(&bitrates);
  }
  QoERecord stopped = aggregate();
  for (const char* key : {"dvf", "uvf", "vrfr", "vrfl", "vddt", "addt", "vrdt"}) {
    EXPECT_EQ(stopped[key], "0") << key;
  }
  EXPECT_EQ(stopped["uvbs"], "");
  room_->setRunning(true);
  // 100 ms since the last stopped frame stays under the threshold, so vddt stays 0 only if gaps
  // kept being measured while stopped.
  steadyMs += 100;
  room_->onRemoteVideoFrame(640, 480, 0);
  QoERecord running = aggregate();
  EXPECT_EQ(running["dvf"], "1");
  EXPECT_EQ(running["vddt"], "0");
}

TEST_F(RoomLogicTest, ConcurrentCallbacksCountEveryFrame) {
  constexpr int kFrames = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this] {
      for (int i = 0; i < kFrames; ++i) {
        room_->onRemoteVideoFrame(640 + (i % 2), 480, 0);
        room_->onAudioFrame(0, 0, 0, 0, 0);
      }
    });
  }
  // A fifth thread fires room starts that reset gap tracking while frames arrive; dvf must still
  // count all 8000 remote frames.
  threads.emplace_back([this] {
    for (int i = 0; i < kFrames; ++i) {
      room_->onClassroomEvent("classroom_enterroom_enterroom_start", 0, "", "");
    }
  });
  for (auto& t : threads) t.join();
  EXPECT_EQ(aggregate()["dvf"], std::to_string(4 * kFrames));
}

}  // namespace
}  // namespace qoe
