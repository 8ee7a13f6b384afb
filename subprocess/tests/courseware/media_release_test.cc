// The media library's cores end with the main window's page: the release of
// its main frame's context calls destroyAll; a popup's main frame, an inner
// frame or another browser's page going away leaves the class as it is.
#include <gmock/gmock.h>

#include "subprocess/tests/courseware/courseware_test_fixture.h"

namespace {

using ::testing::Contains;
using ::testing::Not;

using MediaReleaseTest = CoursewareTest;

TEST_F(MediaReleaseTest, OnlyTheMainWindowsPageEndsTheClassMedia) {
  struct Case {
    const char* what;
    bool popup;  // the frame's browser is a popup
    bool main_frame;
    bool destroys;
  };
  const Case cases[] = {
      {"a popup's main frame", true, true, false},
      {"an inner frame of a popup", true, false, false},
      {"an inner frame of the main window's page", false, false, false},
      {"the main frame of the main window's page", false, true, true},
  };
  int id = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CefRefPtr<cef_testing::FakeBrowser> browser = new cef_testing::FakeBrowser(
        ++id, cef_testing::FakeBrowser::Side::kRendererProcess, kMainUrl);
    browser->set_popup(c.popup);
    CefRefPtr<cef_testing::FakeFrame> frame =
        c.main_frame ? browser->main_frame() : browser->AddFrame("inner", kMainUrl);
    CefRefPtr<CefV8Context> context = CreateContext(frame);
    TakeLibraryCalls();
    ReleaseContext(frame, context);
    if (c.destroys) {
      EXPECT_THAT(TakeLibraryCalls(), Contains("destroyAll()"));
    } else {
      EXPECT_THAT(TakeLibraryCalls(), Not(Contains("destroyAll()")));
    }
  }
}

}  // namespace
