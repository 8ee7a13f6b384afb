#ifndef SUBPROCESS_TESTS_COURSEWARE_COURSEWARE_TEST_FIXTURE_H_
#define SUBPROCESS_TESTS_COURSEWARE_COURSEWARE_TEST_FIXTURE_H_

#include <memory>
#include <string>
#include <vector>

#include "subprocess/tests/bridge/bridge_test_fixture.h"
#include "testing/veltrax/standin_library.h"

// The bridge test renderer with the courseware pieces around it: the test
// thread is the renderer thread (posted tasks run in DrainRendererTasks),
// the render folder holds the stand-in media library, and a courseware
// container frame of the outside provider (an untrusted origin) can be
// added. Named callbacks and the core id counter start afresh.
class CoursewareTest : public BridgeTest {
 protected:
  static constexpr char kCoursewareUrl[] = "https://dcw.zumova.com/dcw/app/container?id=1";

  void SetUp() override;
  void TearDown() override;

  // Adds the courseware frame under the main frame and creates its context.
  void AddCoursewareFrame();
  // Runs every task posted to the renderer thread so far.
  void DrainRendererTasks();

  // The scripts run in `frame` so far, less the empty preload script.
  static std::vector<std::string> Scripts(const CefRefPtr<cef_testing::FakeFrame>& frame);
  // The media library's calls so far, without the load's own; clears them.
  std::vector<std::string> TakeLibraryCalls();

  CefRefPtr<cef_testing::FakeFrame> courseware_frame_;
  CefRefPtr<CefV8Context> courseware_;
  std::unique_ptr<StandInLibrary> library_;
};

#endif  // SUBPROCESS_TESTS_COURSEWARE_COURSEWARE_TEST_FIXTURE_H_
