// "cancelMute": unmuting the speakers and raising a near-silent volume.
#include "subprocess/speaker_volume.h"

#include <gmock/gmock.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "subprocess/tests/courseware/courseware_test_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What a playback device was asked, from whichever thread asked it. It can
// hold every unmute until let go, as a sound server slow to answer does.
class SpeakerLog {
 public:
  void Add(std::string call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
    changed_.notify_all();
  }
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  bool WaitForCalls(size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kLimit, [&] { return calls_.size() >= n; });
  }
  void Hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
  }
  void LetGo() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  void WaitWhileHeld() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, kLimit, [&] { return !held_; });
  }

 private:
  static constexpr std::chrono::seconds kLimit{20};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> calls_;
  bool held_ = false;
};

// A playback device that records what is asked of it.
class FakeSpeaker : public SpeakerEndpoint {
 public:
  FakeSpeaker(std::shared_ptr<SpeakerLog> log, bool mute_ok, bool get_ok, float volume)
      : log_(std::move(log)), mute_ok_(mute_ok), get_ok_(get_ok), volume_(volume) {}

  bool SetMute(bool mute) override {
    log_->WaitWhileHeld();
    log_->Add(mute ? "mute" : "unmute");
    return mute_ok_;
  }
  bool GetVolume(float* scalar) override {
    log_->Add("get");
    *scalar = volume_;
    return get_ok_;
  }
  bool SetVolume(float scalar) override {
    log_->Add("set " + std::to_string(scalar));
    return true;
  }

 private:
  std::shared_ptr<SpeakerLog> log_;
  bool mute_ok_, get_ok_;
  float volume_;
};

TEST(SpeakerVolumeTest, UnmutesAndRaisesOnlyANearSilentVolume) {
  struct Case {
    bool mute_ok, get_ok;
    float volume;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {true, true, 0.04f, {"unmute", "get", "set 0.200000"}},
      {true, true, 0.0f, {"unmute", "get", "set 0.200000"}},
      {true, true, 0.05f, {"unmute", "get"}},
      {true, true, 0.8f, {"unmute", "get"}},
      // A failing step skips the rest.
      {false, true, 0.0f, {"unmute"}},
      {true, false, 0.0f, {"unmute", "get"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume);
    auto log = std::make_shared<SpeakerLog>();
    FakeSpeaker speaker(log, c.mute_ok, c.get_ok, c.volume);
    CancelMute(speaker);
    EXPECT_EQ(log->calls(), c.calls);
  }
}

class CancelMuteCmdTest : public CoursewareTest {
 protected:
  void TearDown() override {
    SetSpeakerOpenerForTesting(nullptr);
    CoursewareTest::TearDown();
  }
};

TEST_F(CancelMuteCmdTest, ReachesTheDefaultSpeakerWithoutHoldingThePage) {
  auto log = std::make_shared<SpeakerLog>();
  log->Hold();
  SetSpeakerOpenerForTesting(
      [log] { return std::make_unique<FakeSpeaker>(log, true, true, 0.01f); });
  EXPECT_EQ(Answer("NaBridge.cmd('cancelMute')"), "undefined:undefined");
  // The page has its answer while the sound server has not yet answered.
  EXPECT_THAT(log->calls(), IsEmpty());
  log->LetGo();
  ASSERT_TRUE(log->WaitForCalls(3));
  EXPECT_THAT(log->calls(), ElementsAre("unmute", "get", "set 0.200000"));

  // No device to reach: nothing happens, nothing is reported.
  auto opened = std::make_shared<SpeakerLog>();
  SetSpeakerOpenerForTesting([opened] {
    opened->Add("open");
    return std::unique_ptr<SpeakerEndpoint>();
  });
  EXPECT_EQ(Answer("NaBridge.cmd('cancelMute')"), "undefined:undefined");
  ASSERT_TRUE(opened->WaitForCalls(1));
  EXPECT_THAT(TakeReports(), IsEmpty());
  EXPECT_THAT(TakeMessages(), IsEmpty());
}

}  // namespace
