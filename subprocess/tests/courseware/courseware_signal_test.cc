// The courseware page's signals (ipcRenderer.sendToHost) as the media
// library receives them.
#include <gmock/gmock.h>

#include "subprocess/courseware_signal.h"
#include "subprocess/courseware_values.h"
#include "subprocess/tests/courseware/courseware_test_fixture.h"
#include "subprocess/veltrax/core_callback_map.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Report = std::pair<std::string, std::string>;

// Every test here has the courseware frame from SetUp and sends its signals from the courseware_
// context.
class CoursewareSignalTest : public CoursewareTest {
 protected:
  void SetUp() override {
    CoursewareTest::SetUp();
    AddCoursewareFrame();
  }
};

// Table-driven: each case makes one sendToHost call. The case then checks the single
// sendSignalMessage call it expects, or none, and the single report, or none.
TEST_F(CoursewareSignalTest, EachChannelSendsItsTextOrNothing) {
  struct Case {
    const char* call;  // arguments of sendToHost
    const char* signal;  // what the library receives for core 4, "" for nothing
    const char* reported;  // channel reported, or null
  };
  // In these cases statusSet alone is never reported. It needs an array whose element 0 is an
  // object. Members holding null, undefined or a Date are left out, a function becomes {}, and
  // keys are written in sorted order. In broadcasts undefined becomes null, and 3000000000, beyond
  // the 32-bit range, is written as a double. Channel names match case-sensitively, so "StatusSet"
  // is only reported. A channel that is not a string is reported as "".
  const Case cases[] = {
      // Status: element 0 of the array, written as JSON text inside "msg".
      {"'statusSet', [{page: 3}]", R"({"cmd":"SEND_STATUS_SET","msg":"{\"page\":3}"})", nullptr},
      {"'statusSet', [{page: 3.5}]", R"({"cmd":"SEND_STATUS_SET","msg":"{\"page\":3.5}"})",
       nullptr},
      {"'statusSet', [{a: 1}, {b: 2}]", R"({"cmd":"SEND_STATUS_SET","msg":"{\"a\":1}"})", nullptr},
      {"'statusSet', [{s: 'x\"y', t: true, n: null, u: undefined, d: new Date(0), f: function() "
       "{}}]",
       R"({"cmd":"SEND_STATUS_SET","msg":"{\"f\":{},\"s\":\"x\\\"y\",\"t\":true}"})", nullptr},
      {"'statusSet', {page: 3}", "", nullptr},
      {"'statusSet', [5]", "", nullptr},
      {"'statusSet', []", "", nullptr},
      {"'statusSet'", "", nullptr},
      // Broadcast: the whole array; an inner array is keyed by its indices.
      {"'broadcastEvent', [1, 's', {a: [1, 2]}]",
       R"({"cmd":"SEND_BROAD_CAST_EVENT","msg":"[1,\"s\",{\"a\":{\"0\":1,\"1\":2}}]"})",
       "broadcastEvent"},
      {"'broadcastEvent', [undefined, 2.5, 3000000000, -7]",
       R"({"cmd":"SEND_BROAD_CAST_EVENT","msg":"[null,2.5,3000000000.0,-7]"})", "broadcastEvent"},
      {"'broadcastEvent', []", R"({"cmd":"SEND_BROAD_CAST_EVENT","msg":"[]"})", "broadcastEvent"},
      {"'broadcastEvent', 'x'", "", "broadcastEvent"},
      // Status request: element 0 read as a string.
      {"'retrieveStatus', ['doc-1', 'more']", R"({"cmd":"SEND_RETRIEVE_STATUS","docid":"doc-1"})",
       "retrieveStatus"},
      {"'retrieveStatus', [7]", R"({"cmd":"SEND_RETRIEVE_STATUS","docid":""})", "retrieveStatus"},
      {"'retrieveStatus', []", "", "retrieveStatus"},
      {"'retrieveStatus', 'doc-1'", "", "retrieveStatus"},
      // Channels without a signal of their own.
      {"'dcwReady', [1]", "", "dcwReady"},
      {"'sendDCWEventForHost', [{a: 1}]", "", "sendDCWEventForHost"},
      {"'StatusSet', [{a: 1}]", "", "StatusSet"},
      {"5, [{a: 1}]", "", ""},
  };
  // Signals are addressed to the current core id, so every expected call below carries 4.
  SetCurrentCoreId(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(Answer(std::string("ipcRenderer.sendToHost(") + c.call + ")", courseware_),
              "undefined:undefined");
    std::vector<std::string> expected;
    // An empty signal means the case expects no library call at all.
    if (*c.signal) expected.push_back(std::string("sendSignalMessage(4,") + c.signal + ")");
    EXPECT_EQ(TakeLibraryCalls(), expected);
    std::vector<Report> reports;
    // A null channel means no report; "" still expects a report, with empty text.
    if (c.reported) reports.emplace_back("bridge_ppt_onSendToHost", c.reported);
    EXPECT_EQ(TakeReports(), reports);
  }
  // Without any argument nothing happens at all.
  EXPECT_EQ(Answer("ipcRenderer.sendToHost()", courseware_), "undefined:undefined");
  // Unlike the non-string channel case, a call with no arguments is not even reported.
  EXPECT_THAT(TakeLibraryCalls(), IsEmpty());
  EXPECT_THAT(TakeReports(), IsEmpty());
}

// Before any initCore the current core id is 0. The initCore with id 9 changes it for the next
// signal, and the library's log records initCore in between.
TEST_F(CoursewareSignalTest, SignalsGoToTheCoreOfTheLastInitCore) {
  Run("ipcRenderer.sendToHost('retrieveStatus', ['d'])", courseware_);
  Run("Veltrax.initCore(9, 1, 'cfg')");
  Run("ipcRenderer.sendToHost('retrieveStatus', ['d'])", courseware_);
  EXPECT_THAT(TakeLibraryCalls(),
              ElementsAre(R"(sendSignalMessage(0,{"cmd":"SEND_RETRIEVE_STATUS","docid":"d"}))",
                          "initCore(9,1,cfg)",
                          R"(sendSignalMessage(9,{"cmd":"SEND_RETRIEVE_STATUS","docid":"d"}))"));
}

// None of these inputs may fail the call. Each one either yields a reduced signal or sends nothing
// at all.
TEST_F(CoursewareSignalTest, HostilePageDataNeverTakesTheRendererDown) {
  struct Case {
    const char* what;
    const char* setup;  // defines `data`
    const char* channel;
    const char* signal;  // "" for nothing sent
  };
  // A back-reference is dropped, so data.self vanishes and data.list's element turns into {}. The
  // same object reached twice, without a cycle, is written both times. A throwing getter loses
  // only its own member. The sparse billion-place array, the 300000 values and the 9 MiB text each
  // send nothing.
  const Case cases[] = {
      {"a cycle is left out", "var data = {a: 1}; data.self = data; data.list = [data];",
       "statusSet", R"({"cmd":"SEND_STATUS_SET","msg":"{\"a\":1,\"list\":{}}"})"},
      {"a shared object is not a cycle", "var o = {v: 1}; var data = {x: o, y: o};", "statusSet",
       R"({"cmd":"SEND_STATUS_SET","msg":"{\"x\":{\"v\":1},\"y\":{\"v\":1}}"})"},
      {"a throwing getter is left out",
       "var data = {a: 1}; Object.defineProperty(data, 'b', {enumerable: true,"
       " get: function() { throw new Error('no'); }});",
       "statusSet", R"({"cmd":"SEND_STATUS_SET","msg":"{\"a\":1}"})"},
      {"an array of a billion places", "var data = []; data.length = 1e9; data[5] = 1;",
       "broadcastEvent", ""},
      {"too many values", "var data = []; for (var i = 0; i < 300000; i++) data.push(i);",
       "broadcastEvent", ""},
      {"a text above the signal limit", "var data = ['x'.repeat(9 * 1024 * 1024)];",
       "broadcastEvent", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Run(c.setup, courseware_);
    // statusSet reads its object from element 0, so data is wrapped in an array; broadcasts send
    // data as the array itself.
    const bool status = std::string(c.channel) == "statusSet";
    EXPECT_EQ(Answer(std::string("ipcRenderer.sendToHost('") + c.channel + "', " +
                         (status ? "[data]" : "data") + ")",
                     courseware_),
              "undefined:undefined");
    std::vector<std::string> expected;
    // No initCore runs in this test, so the core id stays at 0 from SetUp.
    if (*c.signal) expected.push_back(std::string("sendSignalMessage(0,") + c.signal + ")");
    EXPECT_EQ(TakeLibraryCalls(), expected);
  }
  // There is one debug line per case that sent nothing, in case order. The two oversized
  // broadcasts log "too large"; the long text logs a line about the signal's size.
  EXPECT_THAT(TakeDebugLines(), ElementsAre("zcef courseware broadcast too large, not sent",
                                            "zcef courseware broadcast too large, not sent",
                                            ::testing::StartsWith("zcef courseware signal of ")));
}

// 5000 nested objects, each holding the next under n.
TEST_F(CoursewareSignalTest, DeepNestingStopsAtTheDepthLimit) {
  Run("var data = {}; var at = data; for (var i = 0; i < 5000; i++) { at.n = {}; at = at.n; }",
      courseware_);
  Run("ipcRenderer.sendToHost('statusSet', [data])", courseware_);
  const std::vector<std::string> calls = TakeLibraryCalls();
  ASSERT_EQ(calls.size(), 1u);
  // The status object itself is the first level.
  size_t levels = 0;
  // Each match is an object still holding its n member, written as escaped JSON inside msg.
  for (size_t at = calls[0].find("{\\\"n\\\":"); at != std::string::npos;
       at = calls[0].find("{\\\"n\\\":", at + 1))
    ++levels;
  // The object at the depth limit is written without its child. For a limit of 4, levels 1 to 3
  // would match, giving 3.
  EXPECT_EQ(levels, static_cast<size_t>(kMaxCoursewareValueDepth) - 1);
}

TEST_F(CoursewareSignalTest, ALongChannelIsReportedCut) {
  // In the script the channel is 10000 copies of é, which takes two bytes in UTF-8.
  Run("ipcRenderer.sendToHost('\\u00e9'.repeat(10000), [1])", courseware_);
  const auto reports = TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  // The reported channel is cut to exactly the byte limit, with no character split across the cut.
  EXPECT_EQ(reports[0].second.size(), kMaxReportedChannelBytes);  // 128 whole characters
}

}  // namespace
