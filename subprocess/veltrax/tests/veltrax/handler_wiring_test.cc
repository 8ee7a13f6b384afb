// The bridge handler's paths into the media library: cloud configuration per
// key, the Veltrax functions, and destroyAll when the main frame's context
// goes away.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cef/testing/fake_browser.h"
#include "subprocess/bridge_binding.h"
#include "subprocess/my_v8_handler.h"
#include "subprocess/renderer_core.h"
#include "subprocess/veltrax/tests/veltrax/veltrax_test_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using HandlerWiringTest = VeltraxTest;
using cef_testing::FakeBrowser;
using cef_testing::FakeFrame;

// The handler reads `cloud_config` when it is built, so the tests below reach the library just by
// constructing one and dropping it. The other arguments stay fixed.
CefRefPtr<MyV8Handler> NewHandler(Page& page, const std::string& cloud_config) {
  return new MyV8Handler(nullptr, page.context, "1.0", "c", "", false, cloud_config);
}

TEST_F(HandlerWiringTest, CloudConfigHandsEveryKeyToTheLibraryInKeyOrder) {
  Page& page = NewPage();
  NewHandler(page, R"({"b": "2", "a": 1, "c": "x",})");
  // Keys arrive sorted, not in text order. The non-string value 1 of "a" reaches the library as an
  // empty text.
  EXPECT_THAT(PageCalls(),
              ElementsAre("setCloudConfig(a,)", "setCloudConfig(b,2)", "setCloudConfig(c,x)"));

  // No key, no load; a text that is not an object reaches nothing.
  library_->Reset();
  // The loaded library is reset too, so an empty call list shows that neither handler even loaded
  // it.
  VeltraxDll::Instance().ResetForTesting();
  NewHandler(page, "{}");
  NewHandler(page, "[1]");
  EXPECT_THAT(library_->Calls(), IsEmpty());
  // Only the non-object text is reported as a parse failure, with the text itself as sender. "{}"
  // reports nothing.
  EXPECT_THAT(reports_, ElementsAre(Report{"parse_cloud_config_fail", "[1]"}));
}

TEST_F(HandlerWiringTest, VeltraxFunctionsOfTheBoundPageReachTheLibrary) {
  Page& page = NewPage();
  CefRefPtr<MyV8Handler> handler = NewHandler(page, "");
  ASSERT_TRUE(page.context->Enter());
  // Binding creates script objects, so the context must be entered around it.
  BindBridgeObjects(page.context, handler, FrameAccess::kTrusted);
  ASSERT_TRUE(page.context->Exit());
  // The handler's own Veltrax object replaces the fixture's.
  EXPECT_EQ(page.Run("var seen = ''; Veltrax.registerSignalCommonCallBack(2, function(v, t) {"
                     " seen = t; }); Veltrax.initCore(2, 1, 'cfg')"),
            "");
  EXPECT_THAT(PageCalls(), ElementsAre("registerSignalCommonCallBack(2)", "initCore(2,1,cfg)"));
  // The library side only posts a task; the page function runs once the renderer tasks drain.
  library_->FireCommon("signal", 2, 0, "hello");
  DrainRendererTasks();
  EXPECT_EQ(page.Run("seen"), "hello");
}

TEST_F(HandlerWiringTest, OnlyTheMainFramesReleaseDestroysAllCores) {
  Page& page = NewPage();
  CefRefPtr<FakeBrowser> browser =
      new FakeBrowser(1, FakeBrowser::Side::kRendererProcess, "https://school.example/");
  CefRefPtr<FakeFrame> inner = browser->AddFrame("inner", "https://school.example/inner");
  // A release from a frame other than the main frame must not reach the library.
  client::ReleaseContextReplies(browser, inner, page.context);
  EXPECT_THAT(library_->Calls(), IsEmpty());
  client::ReleaseContextReplies(browser, browser->main_frame(), page.context);
  EXPECT_THAT(PageCalls(), ElementsAre("destroyAll()"));
}

}  // namespace
