/*
 * Exercises VeltraxBridge through a page's Veltrax object: each case runs a script in a fixture
 * page, then checks the library calls recorded by library_, the renderer reports in reports_ and
 * the debug lines in debug_. The table-driven tests reset library_ and reports_ (or debug_) before
 * each case, so every expectation sees only that script's effects. PageCalls compares library
 * calls without the load's own setDllLoadDir entry. The other tests check the CoreCallbackMap
 * state that initCore and the register functions keep, and how large the bridge's audio and video
 * scratch blocks grow.
 */
#include "subprocess/veltrax/veltrax_bridge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "subprocess/veltrax/tests/veltrax/veltrax_test_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using VeltraxBridgeTest = VeltraxTest;

// One table row: the script, the library calls it must make in order, and the (event, sender)
// reports it must send; an empty report list marks functions that reach the library without
// reporting, such as sendSignalMessage, setSpeakerCtrl and setLogLevel.
struct CallCase {
  const char* script;
  std::vector<std::string> library_calls;
  std::vector<std::pair<std::string, std::string>> reports;
};

// Arguments are read by position, so the last rows trace the conversions: 'a', {} and null read as
// 0 or empty text, 2.5 reads as core 0, 17 reads as empty text, and the fourth initCore argument
// is never read.
TEST_F(VeltraxBridgeTest, FunctionsCallTheLibraryAndReport) {
  const CallCase cases[] = {
      {"Veltrax.initCore(-1, 0, '')", {"initCore(-1,0,)"}, {{"bridge_initCore", "-1 0 "}}},
      {"Veltrax.initCore(4, 2, '{\"a\":1}')",
       {"initCore(4,2,{\"a\":1})"},
       {{"bridge_initCore", "4 2 {\"a\":1}"}}},
      {"Veltrax.destroyCore(3)", {"destroyCore(3)"}, {{"bridge_destroyCore", "3"}}},
      {"Veltrax.startRoom(3, '{}')", {"startRoom(3,{})"}, {{"bridge_startRoom", "3 {}"}}},
      {"Veltrax.stopRoom(3)", {"stopRoom(3)"}, {{"bridge_stopRoom", "3"}}},
      {"Veltrax.sendSignalMessage(3, 'hi')", {"sendSignalMessage(3,hi)"}, {}},
      {"Veltrax.setCameraCtrl(3, 'c')", {"setCameraCtrl(3,c)"}, {{"bridge_setCameraCtrl", "3 c"}}},
      {"Veltrax.setMicphoneCtrl(3, 'm')",
       {"setMicphoneCtrl(3,m)"},
       {{"bridge_setMicphoneCtrl", "3 m"}}},
      {"Veltrax.setSpeakerCtrl(3, 's')", {"setSpeakerCtrl(3,s)"}, {}},
      {"Veltrax.setLogLevel(3, 4)", {"setLogLevel(3,4)"}, {}},
      {"Veltrax.registerDeviceCommonCallBack(3, function() {})",
       {"registerDeviceCommonCallBack(3)"},
       {}},
      // Wrong types read as 0 and empty text; extra arguments are ignored.
      {"Veltrax.initCore('a', {}, null, 9)", {"initCore(0,0,)"}, {{"bridge_initCore", "0 0 "}}},
      {"Veltrax.startRoom(2.5, 17)", {"startRoom(0,)"}, {{"bridge_startRoom", "0 "}}},
  };
  // One page serves every case, and only library_ and reports_ are reset, so CoreCallbackMap
  // entries from initCore and register calls pile up across cases; these expectations do not look
  // at them.
  Page& page = NewPage();
  for (const CallCase& c : cases) {
    library_->Reset();
    reports_.clear();
    // A script that threw would answer "<threw> ..." instead, so this also proves that no call
    // raised.
    EXPECT_EQ(page.Run(c.script), "") << c.script;  // undefined
    EXPECT_THAT(PageCalls(), ElementsAreArray(c.library_calls)) << c.script;
    EXPECT_THAT(reports_, ElementsAreArray(c.reports)) << c.script;
  }
}

// Each row is short of arguments, passes a callback that is not a function, or passes a buffer
// that fails IsArrayBuffer. Each must write exactly one debug line, ending in the call's real
// argument count where it has one (3 for the sendAudioData row, 4 for sendVideoData).
TEST_F(VeltraxBridgeTest, ShortCallsWriteTheirDebugLineAndDoNothingElse) {
  const std::pair<const char*, const char*> cases[] = {
      {"Veltrax.initCore(1, 2)", "zcef createCore args_count < 3  2"},
      {"Veltrax.destroyCore()", "zcef destroyCore args_count < 1 0"},
      {"Veltrax.startRoom(1)", "zcef startRoom args_count < 2 1"},
      {"Veltrax.stopRoom()", "zcef stopRoom args_count < 1 0"},
      {"Veltrax.sendSignalMessage(1)", "zcef sendSignalMessage args_count < 2 1"},
      {"Veltrax.sendAudioData(1, new ArrayBuffer(4), 4)", "zcef sendAudioData args_count < 3 3"},
      {"Veltrax.sendVideoData(1, new ArrayBuffer(4), 1, 2)", "zcef sendVideoData args_count < 3 4"},
      {"Veltrax.setCameraCtrl(1)", "zcef setCameraCtrl args_count < 2 1"},
      {"Veltrax.setMicphoneCtrl(1)", "zcef setMicphoneCtrl args_count < 2 1"},
      {"Veltrax.setSpeakerCtrl(1)", "zcef setSpeakerCtrl args_count < 2 1"},
      {"Veltrax.setLogLevel(1)", "zcef setLogLevel args_count < 2 1"},
      {"Veltrax.registerSignalCommonCallBack(1)",
       "zcef registerSignalCommonCallBack args_count < 2 1"},
      {"Veltrax.registerAudioDataCallBack()", "zcef registerAudioDataCallBack args_count < 2 0"},
      {"Veltrax.registerVideoDataCallBack(1)", "zcef registerVideoDataCallBack args_count < 2 1"},
      {"Veltrax.registerDeviceCommonCallBack(1)",
       "zcef registerDeviceCommonCallBack args_count < 2 1"},
      {"Veltrax.registerCoreCommonCallBack(1)", "zcef registerCoreCommonCallBack args_count < 2 1"},
      {"Veltrax.registerNetworkCommonCallBack(1)",
       "zcef registerNetworkCommonCallBack args_count < 2 1"},
      {"Veltrax.registerLogCommonCallBack(1)", "zcef registerLogCommonCallBack args_count < 2 1"},
      // A callback that is not a function.
      {"Veltrax.registerLogCommonCallBack(1, 'f')",
       "zcef registerLogCommonCallBack !arguments[1]->IsFunction()"},
      {"Veltrax.registerVideoDataCallBack(1, {})",
       "zcef registerVideoDataCallBack !arguments[1]->IsFunction()"},
      // Buffers that are not ArrayBuffers, typed arrays included.
      {"Veltrax.sendAudioData(1, new Uint8Array(4), 4, 0)",
       "zcef sendAudioData arguments[1] is not arrayBuffer"},
      {"Veltrax.sendAudioData(1, 'abcd', 4, 0)",
       "zcef sendAudioData arguments[1] is not arrayBuffer"},
      {"Veltrax.sendVideoData(1, new Uint8Array(4).subarray(1), 1, 2, 3)",
       "zcef sendVideoData arguments[1] is not arrayBuffer"},
      {"Veltrax.sendVideoData(1, null, 1, 2, 3)",
       "zcef sendVideoData arguments[1] is not arrayBuffer"},
  };
  Page& page = NewPage();
  for (const auto& [script, line] : cases) {
    debug_.Clear();
    EXPECT_EQ(page.Run(script), "") << script;
    EXPECT_THAT(debug_.Lines(), ElementsAre(line)) << script;
  }
  // Calls() rather than PageCalls(): not even the load happened, since every row returned before
  // reaching VeltraxDll.
  EXPECT_THAT(library_->Calls(), IsEmpty());
  EXPECT_THAT(reports_, IsEmpty());
  // The register rows were rejected before FindOrMake, so core 1 has no map entry.
  EXPECT_EQ(CoreCallbackMap::Instance().Find(1), nullptr);
}

// initCore stores the page's own context in the core's entry and makes the core current; a later
// initCore that is too short leaves both unchanged.
TEST_F(VeltraxBridgeTest, InitCoreKeepsTheContextAndBecomesTheCurrentCore) {
  Page& page = NewPage();
  page.Run("Veltrax.initCore(9, 1, 'cfg')");
  EXPECT_THAT(debug_.Lines(), ElementsAre("zcef initCore 9 1 cfg"));
  EXPECT_EQ(CurrentCoreId(), 9);
  CoreCallbackEntry* entry = CoreCallbackMap::Instance().Find(9);
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->context->IsSame(page.context));

  page.Run("Veltrax.initCore(5, 1)");  // too short: the current core stays
  EXPECT_EQ(CurrentCoreId(), 9);
}

// A register call before initCore makes the entry with the function but no context. The first
// event is therefore lost; once initCore gives the entry a context, the next event reaches the
// page function. DrainRendererTasks runs whatever the library events posted, so got must hold only
// "2:after".
TEST_F(VeltraxBridgeTest, RegisterBeforeInitCoreKeepsTheFunction) {
  Page& page = NewPage();
  page.Run(
      "var got = []; Veltrax.registerSignalCommonCallBack(7, function(v, t) {"
      " got.push(v + ':' + t); })");
  CoreCallbackEntry* entry = CoreCallbackMap::Instance().Find(7);
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(entry->context);
  EXPECT_TRUE(entry->function(VeltraxCallbackKind::kSignal));
  EXPECT_THAT(PageCalls(), ElementsAre("registerSignalCommonCallBack(7)"));

  library_->FireCommon("signal", 7, 1, "before");  // no context yet: dropped
  DrainRendererTasks();
  page.Run("Veltrax.initCore(7, 0, '')");
  library_->FireCommon("signal", 7, 2, "after");
  DrainRendererTasks();
  EXPECT_EQ(page.Run("got.join()"), "2:after");
}

// The length argument given to sendAudioData, the bytes the library must receive in hex, and the
// length it must receive.
struct AudioCase {
  int length;
  const char* sent_bytes;
  int sent_length;
};

// The buffer holds 4 bytes, so the length is cut to it: 100 and 2147483647 send 4 bytes, 2 sends
// the first two, and 0 and -5 send nothing with length 0. The trailing 9 passes through unchanged.
TEST_F(VeltraxBridgeTest, AudioSendsNoMoreThanTheBufferHolds) {
  const AudioCase cases[] = {
      {4, "01020304", 4},          {2, "0102", 2}, {100, "01020304", 4},
      {2147483647, "01020304", 4}, {0, "", 0},     {-5, "", 0},
  };
  Page& page = NewPage();
  page.Run("var buf = new Uint8Array([1, 2, 3, 4]).buffer");
  for (const AudioCase& c : cases) {
    library_->Reset();
    page.Run("Veltrax.sendAudioData(6, buf, " + std::to_string(c.length) + ", 9)");
    EXPECT_THAT(PageCalls(), ElementsAre("sendAudioData(6," + std::string(c.sent_bytes) + "," +
                                         std::to_string(c.sent_length) + ",9)"))
        << c.length;
  }
  // The scratch block never grew beyond what a buffer held.
  EXPECT_EQ(page.handler->bridge.audio_capacity(), 4u);
}

// sendVideoData copies the whole buffer whatever its other numbers say; the library records three
// bytes of each frame, so the five-byte frame shows as 08090a.
TEST_F(VeltraxBridgeTest, VideoSendsTheWholeBufferToTheCoreGivenAsNumberOrText) {
  Page& page = NewPage();
  library_->SetVideoReadLength(3);
  // Core ids trace through CoreIdFromText: '12' gives 12, 'x' has no leading digits and gives 0,
  // '99999999999' is clamped to 2147483647; a number is read directly (4).
  page.Run(
      "Veltrax.sendVideoData('12', new Uint8Array([5, 6, 7]).buffer, 1, 2, 3);"
      "Veltrax.sendVideoData(4, new Uint8Array([8, 9, 10, 11, 12]).buffer, -1, 0, 1);"
      "Veltrax.sendVideoData('x', new Uint8Array([1, 1, 1]).buffer, 0, 0, 0);"
      "Veltrax.sendVideoData('99999999999', new ArrayBuffer(3), 0, 0, 0)");
  EXPECT_THAT(
      PageCalls(),
      ElementsAre("sendVideoData(12,050607,1,2,3)", "sendVideoData(4,08090a,-1,0,1)",
                  "sendVideoData(0,010101,0,0,0)", "sendVideoData(2147483647,000000,0,0,0)"));
  // The block grew to the largest frame and was reused after.
  EXPECT_EQ(page.handler->bridge.video_capacity(), 5u);
}

}  // namespace
