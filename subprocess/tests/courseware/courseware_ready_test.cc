// The courseware page's ready notice and the answer that follows it.
#include <gmock/gmock.h>

#include "subprocess/courseware_bridge.h"
#include "subprocess/page_callbacks.h"
#include "subprocess/tests/courseware/courseware_test_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Report = std::pair<std::string, std::string>;

// Adds the classroom page's registration to the courseware fixture. Tests that need a stored
// callback call ClassroomRegisters before any setDCWContainerReady.
class CoursewareReadyTest : public CoursewareTest {
 protected:
  // The classroom page: its context becomes CallbackContext and its
  // "initDynamicCourceware" callback counts its calls in `inits`.
  void ClassroomRegisters() {
    // Runs in the default context. The open-class callback is set before the named callback is
    // stored; the second part of AMissingPreconditionIsReported shows that storing the callback
    // without that context ends in fail_2.
    Run("var inits = 0; NaBridge.setOpenClassCallback(function() {});"
        "NaBridge.cmd('setCallback', 'initDynamicCourceware', function() { inits++; })");
    // Drops the registration's own reports, so each test sees only the reports of its ready call.
    TakeReports();
  }
  // Answer gives "type:value" text, so a count of one reads "number:1".
  std::string Inits() { return Answer("inits"); }
};

// The ready call returns undefined at once and reports straight away. The script and the callback
// follow only from a task posted to the renderer thread.
TEST_F(CoursewareReadyTest, TheAnswerComesAfterThePagesCallReturned) {
  AddCoursewareFrame();
  ClassroomRegisters();
  EXPECT_EQ(Answer("dcwNativeInterface.setDCWContainerReady()", courseware_),
            "undefined:undefined");
  // "true" because a courseware frame exists; compare "false" in
  // WithoutACoursewareFrameOnlyTheCallbackIsCalled.
  EXPECT_THAT(TakeReports(), ElementsAre(Report{"bridge_ppt_onSetDCWContainerReady", "true"}));
  // Nothing of the answer has happened inside the call.
  EXPECT_THAT(Scripts(courseware_frame_), IsEmpty());
  EXPECT_EQ(Inits(), "number:0");

  // The posted task both runs the script in the courseware frame and calls the stored callback
  // once.
  DrainRendererTasks();
  EXPECT_THAT(Scripts(courseware_frame_), ElementsAre("setWebviewReady('electron')"));
  EXPECT_EQ(Inits(), "number:1");
  // When both preconditions hold, the posted work adds no reports of its own.
  EXPECT_THAT(TakeReports(), IsEmpty());
}

// Two ready calls queue two tasks; the second is not merged into the first, so the script and the
// callback each run twice.
TEST_F(CoursewareReadyTest, EachCallGivesAFullAnswer) {
  AddCoursewareFrame();
  ClassroomRegisters();
  Run("dcwNativeInterface.setDCWContainerReady(); dcwNativeInterface.setDCWContainerReady()",
      courseware_);
  DrainRendererTasks();
  EXPECT_THAT(Scripts(courseware_frame_),
              ElementsAre("setWebviewReady('electron')", "setWebviewReady('electron')"));
  EXPECT_EQ(Inits(), "number:2");
}

// With no courseware frame the report says "false" and no script goes anywhere, but the stored
// callback is still called.
TEST_F(CoursewareReadyTest, WithoutACoursewareFrameOnlyTheCallbackIsCalled) {
  ClassroomRegisters();
  Run("dcwNativeInterface.setDCWContainerReady()");
  EXPECT_THAT(TakeReports(), ElementsAre(Report{"bridge_ppt_onSetDCWContainerReady", "false"}));
  DrainRendererTasks();
  EXPECT_EQ(Inits(), "number:1");
  EXPECT_THAT(Scripts(browser_->main_frame()), IsEmpty());
}

// The task checks the frame's context when it runs, not when it is posted. A released context
// skips the script but still calls the callback.
TEST_F(CoursewareReadyTest, AFrameGoneBeforeTheTaskRanGetsNoScript) {
  AddCoursewareFrame();
  ClassroomRegisters();
  Run("dcwNativeInterface.setDCWContainerReady()", courseware_);
  ReleaseContext(courseware_frame_, courseware_);
  DrainRendererTasks();
  EXPECT_THAT(Scripts(courseware_frame_), IsEmpty());
  EXPECT_EQ(Inits(), "number:1");
}

// Each missing precondition has its own failure report after the ready report. Without a stored
// callback (fail_1) the script is still sent; without a CallbackContext (fail_2) the callback is
// not called.
TEST_F(CoursewareReadyTest, AMissingPreconditionIsReported) {
  AddCoursewareFrame();
  // No callback stored.
  Run("NaBridge.setOpenClassCallback(function() {})");
  Run("dcwNativeInterface.setDCWContainerReady()", courseware_);
  DrainRendererTasks();
  EXPECT_THAT(Scripts(courseware_frame_), ElementsAre("setWebviewReady('electron')"));
  EXPECT_THAT(TakeReports(), ElementsAre(Report{"bridge_ppt_onSetDCWContainerReady", "true"},
                                         Report{"bridge_onSetDCWContainerReady_fail_1", ""}));

  // A callback but no CallbackContext.
  PageCallbacks() = KeptPageCallbacks();
  Run("var inits = 0; NaBridge.cmd('setCallback', 'initDynamicCourceware', function() {"
      " inits++; })");
  TakeReports();
  Run("dcwNativeInterface.setDCWContainerReady()", courseware_);
  DrainRendererTasks();
  EXPECT_THAT(TakeReports(), ElementsAre(Report{"bridge_ppt_onSetDCWContainerReady", "true"},
                                         Report{"bridge_onSetDCWContainerReady_fail_2", ""}));
  // fail_2 leaves the stored function uncalled.
  EXPECT_EQ(Answer("inits"), "number:0");
}

// Each pass stores a new value under the same name. Neither a non-function nor a throwing function
// may raise an error into the ready call or stop later scripts.
TEST_F(CoursewareReadyTest, StoredValuesThatAreNotFunctionsOrThatThrowStayInside) {
  Run("NaBridge.setOpenClassCallback(function() {})");
  for (const char* value : {"5", "null", "function() { throw new Error('x'); }"}) {
    SCOPED_TRACE(value);
    Run(std::string("NaBridge.cmd('setCallback', 'initDynamicCourceware', ") + value + ")");
    EXPECT_EQ(Answer("dcwNativeInterface.setDCWContainerReady()"), "undefined:undefined");
    DrainRendererTasks();
    // The page keeps running scripts afterwards.
    EXPECT_EQ(Answer("1 + 1"), "number:2");
  }
}

// The callback was stored from a frame that is neither the main frame nor the courseware frame.
// The ready call runs in the main frame with no courseware frame added, and still reaches the
// callback in the lesson frame's context.
TEST_F(CoursewareReadyTest, ACallbackStoredByAnotherFrameIsCalled) {
  CefRefPtr<cef_testing::FakeFrame> lesson =
      browser_->AddFrame("lesson", "https://school.example/lesson", browser_->main_frame());
  CefRefPtr<CefV8Context> lesson_context = CreateContext(lesson);
  Run("NaBridge.setOpenClassCallback(function() {})");
  Run("var seen = 0; NaBridge.cmd('setCallback', 'initDynamicCourceware',"
      " function() { seen++; })",
      lesson_context);
  Run("dcwNativeInterface.setDCWContainerReady()");
  DrainRendererTasks();
  EXPECT_EQ(Answer("seen", lesson_context), "number:1");
}

}  // namespace
