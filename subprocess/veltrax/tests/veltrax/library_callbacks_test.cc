/*
 * Drives the library callbacks end to end. The fixture's `library_` fires callbacks as the media
 * library would, DrainRendererTasks runs the renderer tasks they posted, and each page's script
 * then shows what its functions received. `reports_` collects the analytics reports in order, so a
 * test can check both what was reported and whether a report came before or after the page call.
 * The cases cover copying, null and negative inputs, ordering across threads, reuse of frame
 * blocks, unknown cores and released contexts.
 */
#include "subprocess/veltrax/library_callbacks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "subprocess/veltrax/frame_block_pool.h"
#include "subprocess/veltrax/tests/veltrax/veltrax_test_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A page whose core 7 is initialised, with one page function per kind that
// records its arguments in `got` (byte blocks as "<byte length>:<pattern>",
// pattern true when every byte is the stand-in's test pattern).
constexpr char kRecordingPage[] = R"(
  var got = [];
  function bytes(buf) {
    if (!(buf instanceof ArrayBuffer)) return 'not a buffer';
    var a = new Uint8Array(buf);
    return a.length + ':' + a.every(function(b, i) { return b === ((i * 31 + 7) & 255); });
  }
  Veltrax.registerVideoDataCallBack(7, function(name, id, buf, len, w, h, v) {
    got.push(['video', name, id, bytes(buf), len, w, h, v].join('|')); });
  Veltrax.registerAudioDataCallBack(7, function(name, id, buf, len, v) {
    got.push(['audio', name, id, bytes(buf), len, v].join('|')); });
  ['Signal', 'Device', 'Network', 'Log', 'Core'].forEach(function(kind) {
    Veltrax['register' + kind + 'CommonCallBack'](7, function(v, t) {
      got.push([kind, v, t].join('|')); });
  });
  Veltrax.initCore(7, 0, '');
)";

class LibraryCallbacksTest : public VeltraxTest {
 protected:
  // `reports_` is cleared after the setup script runs, so tests see only the reports their own
  // callbacks cause.
  Page& RecordingPage() {
    Page& page = NewPage();
    EXPECT_EQ(page.Run(kRecordingPage), "");
    reports_.clear();
    return page;
  }
};

TEST_F(LibraryCallbacksTest, EveryKindReachesItsPageFunctionWithCopiesOfWhatTheLibraryGave) {
  Page& page = RecordingPage();
  // The stand-in overwrites texts and bytes as soon as each callback returns.
  library_->FireVideo(7, VELTRAX_STREAM_VIDEO_REMOTE, "user1", 640 * 480 * 4, 640, 480, 3);
  library_->FireAudio(7, VELTRAX_STREAM_AUDIO_REMOTE, "user2", 960, 1);
  for (const char* kind : {"signal", "device", "network", "log", "core"})
    library_->FireCommon(kind, 7, 5, kind);
  // Firing only posts tasks, so the page has seen nothing before the drain.
  EXPECT_EQ(page.Run("String(got.length)"), "0");  // nothing runs on the library's threads
  DrainRendererTasks();

  // Results come in firing order, and each common kind reaches the function registered under its
  // capitalised name.
  EXPECT_EQ(page.Run("got.join('\\n')"),
            "video|CAPTURE_VIDEO_REMOTE_DATA|user1|1228800:true|1228800|640|480|3\n"
            "audio|CAPTURE_AUDIO_REMOTE_DATA|user2|960:true|960|1\n"
            "Signal|5|signal\nDevice|5|device\nNetwork|5|network\nLog|5|log\nCore|5|core");
}

TEST_F(LibraryCallbacksTest, NullTextsAndBlocksAndNegativeLengthsArriveEmpty) {
  Page& page = RecordingPage();
  // A null text arrives as the empty string.
  library_->FireCommon("signal", 7, 1, nullptr);
  // Length -5 becomes both a 0-byte buffer and a length argument of 0. "0:true" holds because
  // every() over no bytes is true.
  library_->FireAudio(7, "a", "b", -5, 2);
  // A null block with length 64 also arrives empty, but width 8, height 2 and value 3 pass
  // through.
  library_->FireVideo(7, "c", "d", 64, 8, 2, 3, /*null_block=*/true);
  DrainRendererTasks();
  EXPECT_EQ(page.Run("got.join('\\n')"),
            "Signal|1|\naudio|a|b|0:true|0|2\nvideo|c|d|0:true|0|8|2|3");
}

TEST_F(LibraryCallbacksTest, CallbacksFromTwoLibraryThreadsArriveInOrder) {
  Page& page = RecordingPage();
  ASSERT_EQ(library_->FireCommon("network", 7, -1, "first"), 1);
  // Two threads fire 300 callbacks each, 600 in all. Each text is "t<thread>-<n>" and each value
  // is thread * 300 + n; thread 1's fifth callback, for example, is "t1-4" with value 304.
  ASSERT_EQ(library_->FireCommonFromThreads("signal", 7, 2, 300), 600);
  ASSERT_EQ(library_->FireCommon("network", 7, -2, "last"), 1);
  DrainRendererTasks();

  // Each thread's callbacks in its own order, every one once, between the
  // callbacks fired before and after.
  EXPECT_EQ(page.Run(R"(
    (function() {
      if (got[0] !== 'Network|-1|first' || got[601] !== 'Network|-2|last') return 'ends';
      if (got.length !== 602) return 'count ' + got.length;
      var next = [0, 0];
      for (var i = 1; i <= 600; ++i) {
        var parts = got[i].split('|'), t = Number(parts[2][1]);
        var want = 't' + t + '-' + next[t];
        if (parts[2] !== want || Number(parts[1]) !== t * 300 + next[t]) return got[i];
        next[t]++;
      }
      return 'ok';
    })())"),
            "ok");
}

// The page's ArrayBuffer is the only copy of a frame: its block may serve a
// later frame only once the script has let go of the buffer.
TEST_F(LibraryCallbacksTest, FrameThePageKeepsIsNeverOverwrittenByLaterOnes) {
  // Each frame is filled with i + 1, so the kept first buffer must still hold only 1s after 100
  // frames even though dropped blocks are reused.
  Page& page = NewPage();
  page.Run(
      "var kept = null, frames = 0; Veltrax.initCore(7, 0, '');"
      "Veltrax.registerVideoDataCallBack(7, function(name, id, buf) {"
      " if (!kept) kept = buf; ++frames; })");
  constexpr int kBytes = 640 * 480 * 4;
  std::vector<unsigned char> frame(kBytes);
  for (int i = 0; i < 100; ++i) {
    std::fill(frame.begin(), frame.end(), static_cast<unsigned char>(i + 1));
    // Called directly with the test's own bytes, so the fill value is known.
    OnVideoDataCallBack(7, VELTRAX_STREAM_VIDEO_REMOTE, "u", frame.data(), kBytes, 640, 480, 0);
    // Frames the script dropped come back while the renderer runs.
    DrainRendererTasks();
  }
  EXPECT_EQ(page.Run("frames + ':' + new Uint8Array(kept).every(function(b) { return b === 1; })"),
            "100:true");
  // Blocks of the buffers the script dropped are expected back in the pool.
  EXPECT_GT(FrameBlockPool::ForFrames().free_blocks(), 0u);
}

TEST_F(LibraryCallbacksTest, CallbackForAnUnknownCoreDoesNothing) {
  Page& page = RecordingPage();
  // Core 3 was never initialised, so no entry is found and neither the page nor analytics hears of
  // any of these.
  OnSignalCommonCallBack(3, 1, "x");
  OnCoreCommonCallBack(3, 1, R"({"type":"t"})");
  OnVideoDataCallBack(3, VELTRAX_STREAM_VIDEO_PREVIEW, "u", nullptr, 0, 1, 1, 0);
  DrainRendererTasks();
  EXPECT_EQ(page.Run("String(got.length)"), "0");
  EXPECT_THAT(reports_, IsEmpty());
}

// The entry keeps `second`'s context from initCore and `first`'s registered function. The call
// enters `second`'s context, yet it is `first`'s `got` that changes.
TEST_F(LibraryCallbacksTest, FunctionFromAnotherContextRunsForTheCoreOfInitCore) {
  Page& first = NewPage();
  Page& second = NewPage();
  first.Run(
      "var got = []; Veltrax.registerSignalCommonCallBack(4, function(v, t) {"
      " got.push(t); })");
  second.Run("Veltrax.initCore(4, 0, '')");
  library_->FireCommon("signal", 4, 0, "hello");
  DrainRendererTasks();
  EXPECT_EQ(first.Run("got.join()"), "hello");
}

TEST_F(LibraryCallbacksTest, AfterTheContextWasReleasedCallbacksDoNothing) {
  Page& page = RecordingPage();
  // After the release, entering the context fails, so no page call happens. First-frame and log
  // reports follow only a page call, so none are made.
  page.Release();  // a reload
  library_->FireVideo(7, VELTRAX_STREAM_VIDEO_PREVIEW, "u", 16, 4, 1, 0);
  library_->FireCommon("log", 7, 0, R"({"data":{"msg":"[info]:zm_fp|abc"}})");
  library_->FireCommon("signal", 7, 0, "s");
  DrainRendererTasks();
  EXPECT_THAT(reports_, IsEmpty());

  // The reloaded page initialises the core again and is called from then on.
  Page& reloaded = RecordingPage();
  library_->FireVideo(7, VELTRAX_STREAM_VIDEO_PREVIEW, "u", 16, 4, 1, 0);
  DrainRendererTasks();
  // Re-running initCore makes the core callable again. The earlier frame made no report, so this
  // frame is the first one reported: width 4, height 1.
  EXPECT_EQ(reloaded.Run("String(got.length)"), "1");
  EXPECT_THAT(reports_, ElementsAre(Report{"bridge_first_local_video", "4x1"}));
}

TEST_F(LibraryCallbacksTest, FirstFrameOfEachStreamIsReportedOncePerCoreAfterThePageCall) {
  Page& page = RecordingPage();
  // The page's video function reports too, so the order shows.
  page.Run("Veltrax.registerVideoDataCallBack(7, function() { Veltrax.stopRoom(7); })");
  reports_.clear();
  for (int i = 0; i < 2; ++i) {
    library_->FireVideo(7, VELTRAX_STREAM_VIDEO_PREVIEW, "me", 16, 640, 480, 0);
    library_->FireVideo(7, VELTRAX_STREAM_VIDEO_REMOTE, "you", 16, -2, 3, 0);
    library_->FireAudio(7, VELTRAX_STREAM_AUDIO_PREVIEW, "me", 8, -1);
    library_->FireAudio(7, VELTRAX_STREAM_AUDIO_REMOTE, "you", 4, 2);
    library_->FireVideo(7, "OTHER_STREAM", "x", 4, 1, 1, 0);
  }
  DrainRendererTasks();
  // Walking through the expected list: the first video call gives stop then "640x480", and the
  // second gives stop then "-2x3", since the width passes through unchecked. Audio calls record
  // without stopRoom, and value -1 prints as unsigned 4294967295. OTHER_STREAM gives only stop,
  // and the second round gives three bare stops because each flag is already set.
  const Report stop{"bridge_stopRoom", "7"};
  EXPECT_THAT(reports_, ElementsAre(stop, Report{"bridge_first_local_video", "640x480"}, stop,
                                    Report{"bridge_first_remote_video", "-2x3"},
                                    Report{"bridge_first_local_audio", "8 4294967295"},
                                    Report{"bridge_first_remote_audio", "4 2"},
                                    stop,  // OTHER_STREAM reports nothing
                                    stop, stop, stop));
}

TEST_F(LibraryCallbacksTest, LogLinesAreReportedAfterThePageGotThem) {
  Page& page = RecordingPage();
  library_->FireCommon("log", 7, 2, R"({"data":{"msg":"[info]:zm_fp|abc"}})");
  library_->FireCommon("log", 7, 2,
                       R"({"data":{"msg":"[info]:SC|{\"event_id\":\"e1\",\"sender\":\"s1\"}"}})");
  library_->FireCommon("log", 7, 2, R"({"data":{"msg":"[info]:SC|not json"}})");
  library_->FireCommon("log", 7, 2, "plain line");
  DrainRendererTasks();
  // Only the zm_fp line and the SC line with a JSON object yield events, while the page still
  // received all four lines.
  EXPECT_THAT(reports_, ElementsAre(Report{"zm_fp", "abc"}, Report{"e1", "s1"}));
  EXPECT_EQ(page.Run("String(got.length)"), "4");
}

TEST_F(LibraryCallbacksTest, CoreEventsAreReportedBeforeThePageCallEvenWithoutOne) {
  Page& page = NewPage();
  page.Run(
      "var got = []; Veltrax.initCore(7, 0, '');"
      "Veltrax.registerCoreCommonCallBack(7, function(v, t) {"
      " got.push(t); Veltrax.stopRoom(7); })");
  reports_.clear();
  library_->FireCommon("core", 7, 0, R"({"type":"joined",})");
  library_->FireCommon("core", 7, 0, "not json");
  library_->FireCommon("core", 7, 0, R"(["type"])");
  DrainRendererTasks();
  const Report stop{"bridge_stopRoom", "7"};
  // A core report comes before its page call. Non-JSON and array texts report an empty type.
  EXPECT_THAT(reports_, ElementsAre(Report{"bridge_appCoreCommonCallback", "joined"}, stop,
                                    Report{"bridge_appCoreCommonCallback", ""}, stop,
                                    Report{"bridge_appCoreCommonCallback", ""}, stop));
  EXPECT_EQ(page.Run("got.join('|')"), "{\"type\":\"joined\",}|not json|[\"type\"]");

  // A core without a page function of its kind still reports.
  reports_.clear();
  // Core 8 has only a Log function, so the core page call fails, yet the core report is still
  // made.
  page.Run("Veltrax.initCore(8, 0, ''); Veltrax.registerLogCommonCallBack(8, function() {})");
  reports_.clear();
  OnCoreCommonCallBack(8, 0, R"({"type":"left"})");
  DrainRendererTasks();
  EXPECT_THAT(reports_, ElementsAre(Report{"bridge_appCoreCommonCallback", "left"}));
}

TEST_F(LibraryCallbacksTest, ThrowingPageFunctionLeavesNothingBehind) {
  Page& page = NewPage();
  page.Run(
      "var calls = 0; Veltrax.initCore(7, 0, '');"
      "Veltrax.registerSignalCommonCallBack(7, function() { ++calls; throw new Error('x'); })");
  library_->FireCommon("signal", 7, 0, "a");
  library_->FireCommon("signal", 7, 0, "b");
  DrainRendererTasks();
  // The thrown exception is cleared after each call, so the second callback still runs and `calls`
  // reaches 2.
  EXPECT_EQ(page.Run("String(calls)"), "2");
}

TEST_F(LibraryCallbacksTest, CallbacksDuringDestroyAllArriveAndSurviveARelease) {
  Page& page = RecordingPage();
  // During destroyAll the library fires every common kind with the text "destroyAll".
  library_->FireDuringDestroyAll(true);
  VeltraxDll::Instance().Call(&VeltraxEntryPoints::destroyAll);
  DrainRendererTasks();
  EXPECT_EQ(page.Run("got.join()"),
            "Core|0|destroyAll,Device|0|destroyAll,Log|0|destroyAll,Network|0|destroyAll,"
            "Signal|0|destroyAll");

  // The main frame goes away: destroyAll runs while the library still calls
  // back, and the tasks then meet a released context.
  VeltraxDll::Instance().Call(&VeltraxEntryPoints::destroyAll);
  page.Release();
  DrainRendererTasks();
  // `reports_` was not cleared, so the first report comes from the earlier destroyAll's core
  // callback. The second comes from the task that met the released context; it reports "" because
  // "destroyAll" is not a JSON object.
  EXPECT_THAT(reports_, ElementsAre(Report{"bridge_appCoreCommonCallback", ""},
                                    Report{"bridge_appCoreCommonCallback", ""}));
}

}  // namespace
