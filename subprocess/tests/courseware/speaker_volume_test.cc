// "cancelMute": unmuting the speakers and raising a near-silent volume.
#include "subprocess/speaker_volume.h"

#include <gmock/gmock.h>

#include "subprocess/tests/courseware/courseware_test_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A playback device that records what is asked of it.
class FakeSpeaker : public SpeakerEndpoint {
 public:
  FakeSpeaker(std::vector<std::string>* calls, bool mute_ok, bool get_ok, float volume)
      : calls_(calls), mute_ok_(mute_ok), get_ok_(get_ok), volume_(volume) {}

  bool SetMute(bool mute) override {
    calls_->push_back(mute ? "mute" : "unmute");
    return mute_ok_;
  }
  bool GetVolume(float* scalar) override {
    calls_->push_back("get");
    *scalar = volume_;
    return get_ok_;
  }
  bool SetVolume(float scalar) override {
    calls_->push_back("set " + std::to_string(scalar));
    return true;
  }

 private:
  std::vector<std::string>* calls_;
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
    std::vector<std::string> calls;
    FakeSpeaker speaker(&calls, c.mute_ok, c.get_ok, c.volume);
    CancelMute(speaker);
    EXPECT_EQ(calls, c.calls);
  }
}

class CancelMuteCmdTest : public CoursewareTest {
 protected:
  void TearDown() override {
    SetSpeakerOpenerForTesting(nullptr);
    CoursewareTest::TearDown();
  }
};

TEST_F(CancelMuteCmdTest, ReachesTheDefaultSpeakerSilently) {
  std::vector<std::string> calls;
  SetSpeakerOpenerForTesting(
      [&calls] { return std::make_unique<FakeSpeaker>(&calls, true, true, 0.01f); });
  EXPECT_EQ(Answer("NaBridge.cmd('cancelMute')"), "undefined:undefined");
  EXPECT_THAT(calls, ElementsAre("unmute", "get", "set 0.200000"));

  // No device to reach: nothing happens, nothing is reported.
  SetSpeakerOpenerForTesting([] { return std::unique_ptr<SpeakerEndpoint>(); });
  EXPECT_EQ(Answer("NaBridge.cmd('cancelMute')"), "undefined:undefined");
  EXPECT_THAT(TakeReports(), IsEmpty());
  EXPECT_THAT(TakeMessages(), IsEmpty());
}

}  // namespace
