// The calls the classroom page orders into the courseware page through
// NaBridge.cmd, as scripts run in the courseware frame.
#include <gmock/gmock.h>

#include "subprocess/tests/courseware/courseware_test_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Report = std::pair<std::string, std::string>;

using CoursewareCallsTest = CoursewareTest;

TEST_F(CoursewareCallsTest, ArgumentCallsRunWithTheirJsonArgument) {
  struct Case {
    const char* call;  // NaBridge.cmd arguments
    const char* script;  // run in the courseware frame, "" for none
    std::vector<Report> reports;
  };
  const Case cases[] = {
      {R"('statusSet', '{"page": 3, "b": [1.5, "x"]}')",
       R"(jsInterface.statusSet({"b":[1.5,"x"],"page":3}))",
       {}},
      {"'retrieveStatus', '\"doc-1\"'",
       R"(jsInterface.retrieveStatus("doc-1"))",
       {{"bridge_ppt_cmd_retrieveStatus", ""}}},
      {"'broadcastEvent', '[1, {\"a\": null}]'",
       R"(jsInterface.broadcastEvent([1,{"a":null}]))",
       {{"bridge_ppt_cmd_broadcastEvent", ""}}},
      // Text that is not one JSON value never reaches the courseware frame.
      {"'statusSet', '{}); alert(1); ({'", "", {}},
      {"'retrieveStatus', '1; steal()'", "", {{"bridge_ppt_cmd_retrieveStatus", ""}}},
      {"'broadcastEvent', {a: 1}", "", {{"bridge_ppt_cmd_broadcastEvent", ""}}},
      // Too few arguments: nothing at all.
      {"'statusSet'", "", {}},
      {"'retrieveStatus'", "", {}},
      {"'broadcastEvent'", "", {}},
  };
  AddCoursewareFrame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    const size_t before = Scripts(courseware_frame_).size();
    EXPECT_EQ(Answer(std::string("NaBridge.cmd(") + c.call + ")"), "undefined:undefined");
    const std::vector<std::string> scripts = Scripts(courseware_frame_);
    std::vector<std::string> expected;
    if (*c.script) expected.push_back(c.script);
    EXPECT_EQ(std::vector<std::string>(scripts.begin() + before, scripts.end()), expected);
    EXPECT_EQ(TakeReports(), c.reports);
  }
}

// Each browser has its own container: the school's calls go to the
// container of the page that made them, and a container that started later
// in another browser (the school's own popup) takes none of them, nor does
// a copy in a stranger's popup; the ready answer goes to the asking page's
// browser only.
TEST_F(CoursewareCallsTest, CallsReachTheContainerOfTheirOwnPage) {
  AddCoursewareFrame();
  CefRefPtr<cef_testing::FakeBrowser> school_popup = new cef_testing::FakeBrowser(
      8, cef_testing::FakeBrowser::Side::kRendererProcess, "https://school.example/app/popup");
  CefRefPtr<cef_testing::FakeBrowser> stranger_popup = new cef_testing::FakeBrowser(
      9, cef_testing::FakeBrowser::Side::kRendererProcess, "https://stranger.test/popup");
  CefRefPtr<CefV8Context> popup_page = CreateContext(school_popup->main_frame());
  CreateContext(stranger_popup->main_frame());
  CefRefPtr<cef_testing::FakeFrame> popup_container =
      school_popup->AddFrame("dcw", kCoursewareUrl, school_popup->main_frame());
  CefRefPtr<cef_testing::FakeFrame> copy =
      stranger_popup->AddFrame("dcw", kCoursewareUrl, stranger_popup->main_frame());
  CreateContext(popup_container);
  CefRefPtr<CefV8Context> copy_context = CreateContext(copy);
  EXPECT_EQ(Answer("typeof ipcRenderer", copy_context), "string:undefined");
  TakeReports();

  Run("NaBridge.cmd('statusSet', '{\"from\": \"class\"}')");
  Run("NaBridge.cmd('statusSet', '{\"from\": \"popup\"}')", popup_page);
  EXPECT_THAT(Scripts(courseware_frame_),
              ElementsAre(R"(jsInterface.statusSet({"from":"class"}))"));
  EXPECT_THAT(Scripts(popup_container), ElementsAre(R"(jsInterface.statusSet({"from":"popup"}))"));
  EXPECT_THAT(Scripts(copy), IsEmpty());

  Run("dcwNativeInterface.setDCWContainerReady()", courseware_);
  DrainRendererTasks();
  EXPECT_EQ(Scripts(courseware_frame_).back(), "setWebviewReady('electron')");
  EXPECT_EQ(Scripts(popup_container).size(), 1u);
  EXPECT_THAT(Scripts(copy), IsEmpty());
}

TEST_F(CoursewareCallsTest, WithoutACoursewareFrameOnlyTheReportsHappen) {
  Run("NaBridge.cmd('statusSet', '{}'); NaBridge.cmd('retrieveStatus', '{}');"
      "NaBridge.cmd('broadcastEvent', '[]'); NaBridge.cmd('openDynamicSlide', 'a', 'b', 'c')");
  EXPECT_THAT(TakeReports(), ElementsAre(Report{"bridge_ppt_cmd_retrieveStatus", ""},
                                         Report{"bridge_ppt_cmd_broadcastEvent", ""},
                                         Report{"bridge_ppt_cmd_openDynamicSlide", "none"}));
  EXPECT_THAT(Scripts(browser_->main_frame()), IsEmpty());
}

TEST_F(CoursewareCallsTest, OpenDynamicSlideHandsItsTextsThroughUnchanged) {
  AddCoursewareFrame();
  EXPECT_EQ(Answer("NaBridge.cmd('openDynamicSlide', 'doc-1', 'https://c.example/p', 'u-7')"),
            "undefined:undefined");
  const std::string plain =
      "try{jsInterface.openDynamicSlide('doc-1','https://c.example/p',2,true,'1v1',['u-7'])}"
      "catch(e){NaBridge.sc('js_dcw_error',e)}";
  EXPECT_THAT(Scripts(courseware_frame_), ElementsAre(plain));
  EXPECT_THAT(TakeReports(), ElementsAre(Report{"bridge_ppt_cmd_openDynamicSlide", plain}));

  // Texts that would end their literal or the line are escaped; the page
  // receives them as they were.
  Run("var hostile = \"a'b\\\\c\\nd\\re\\u2028f\\u2029g');evil('\";"
      "NaBridge.cmd('openDynamicSlide', hostile, hostile + '2', hostile + '3')");
  const std::vector<std::string> scripts = Scripts(courseware_frame_);
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[1].find('\n'), std::string::npos);
  EXPECT_EQ(scripts[1].find("\xE2\x80\xA8"), std::string::npos);
  // Run in a page with a recording jsInterface.
  Run("var got = null; var evil = function() { got = 'evil'; };"
      "var jsInterface = { openDynamicSlide: function() {"
      " got = Array.prototype.slice.call(arguments); } };");
  Run(scripts[1]);
  EXPECT_EQ(Answer("got.length === 6 && got[0] === hostile && got[1] === hostile + '2' &&"
                   " got[2] === 2 && got[3] === true && got[4] === '1v1' &&"
                   " got[5].length === 1 && got[5][0] === hostile + '3'"),
            "boolean:true");
}

TEST_F(CoursewareCallsTest, WhatOpenDynamicSlideThrowsIsReportedThroughSc) {
  AddCoursewareFrame();
  Run("NaBridge.cmd('openDynamicSlide', 'a', 'b', 'c')");
  TakeReports();
  Run("var jsInterface = { openDynamicSlide: function() { throw 'no slide'; } };");
  Run(Scripts(courseware_frame_).back());
  Run("jsInterface.openDynamicSlide = function() { throw new Error('x'); };");
  Run(Scripts(courseware_frame_).back());
  // An error object is not a string: its detail is empty.
  EXPECT_THAT(TakeReports(),
              ElementsAre(Report{"js_dcw_error", "no slide"}, Report{"js_dcw_error", ""}));
}

TEST_F(CoursewareCallsTest, TooFewArgumentsForOpenDynamicSlideDoNothing) {
  AddCoursewareFrame();
  Run("NaBridge.cmd('openDynamicSlide', 'a', 'b')");
  EXPECT_THAT(Scripts(courseware_frame_), IsEmpty());
  EXPECT_THAT(TakeReports(), IsEmpty());
}

TEST_F(CoursewareCallsTest, TheOutsideCoursewareFrameGetsItsTwoObjectsAndTheReportOnly) {
  AddCoursewareFrame();
  EXPECT_EQ(
      Answer(
          "[Object.keys(NaBridge), typeof Veltrax, typeof dcwNativeInterface.setDCWContainerReady,"
          " typeof ipcRenderer.sendToHost].join()",
          courseware_),
      "string:sc,undefined,function,function");
}

// The script run in the courseware frame reports a failure through NaBridge.sc
// of that frame.
TEST_F(CoursewareCallsTest, OpenDynamicSlideFailureInTheCoursewareFrameIsReported) {
  AddCoursewareFrame();
  Run("NaBridge.cmd('openDynamicSlide', 'a', 'b', 'c')");
  TakeReports();
  Run("var jsInterface = { openDynamicSlide: function() { throw 'no slide'; } };", courseware_);
  Run(Scripts(courseware_frame_).back(), courseware_);
  EXPECT_THAT(TakeReports(), ElementsAre(Report{"js_dcw_error", "no slide"}));
}

}  // namespace
