/*
 * Checks what the renderer side does as V8 contexts come and go under the bridge test fixture.
 * Each new context runs the preload script with its line endings normalized and gets a handler of
 * its own. Depending on its URL, a context may also become the current handler or the courseware
 * frame. It also checks the start-up values read from the render-thread list and the machine crash
 * key set when WebKit starts. Each step is followed by TakeReports or TakeDebugLines, so every
 * expectation sees only that step's output.
 */
#include "common/util/machine_id.h"
#include "include/cef_crash_util.h"
#include "subprocess/tests/bridge/bridge_test_fixture.h"

namespace {

using Reports = std::vector<std::pair<std::string, std::string>>;
using Lines = std::vector<std::string>;

class RendererContextTest : public BridgeTest {};

TEST_F(RendererContextTest, EveryContextRunsThePreloadScriptAfterTheBridgeExists) {
  // The file is written with "\r\n" but the expected code has only "\n", so the loader normalizes
  // line endings. The script reads typeof NaBridge, which shows it runs in a context where the
  // bridge is already bound.
  WriteFile(temp_dir_ + "/render/web/preload.js", "var preloaded = typeof NaBridge;\r\n");
  CefRefPtr<cef_testing::FakeFrame> inner = browser_->AddFrame("inner", "https://other.test/");
  CreateContext(inner);
  const auto scripts = inner->executed_scripts();
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0].code, "var preloaded = typeof NaBridge;\n");
  EXPECT_EQ(scripts[0].script_url, "");
  EXPECT_EQ(scripts[0].start_line, 0);
  // Without the file an empty script runs.
  const auto main_scripts = browser_->main_frame()->executed_scripts();
  ASSERT_EQ(main_scripts.size(), 1u);
  EXPECT_EQ(main_scripts[0].code, "");
  // Only the inner frame's creation is reported, with that frame's URL as the detail.
  EXPECT_EQ(TakeReports(), (Reports{{"bridge_OnContextCreated", "https://other.test/"}}));
}

TEST_F(RendererContextTest, EachContextGetsItsOwnHandlerAndTheNewestIsCurrent) {
  // The fixture's main context already has a handler, and it is current before any other context
  // exists.
  CefRefPtr<MyV8Handler> first = core_->current_handler();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->context()->IsSame(main_));
  CefRefPtr<CefV8Context> inner = CreateContext(browser_->AddFrame("i", kMainUrl));
  // A new frame on the main URL takes over as current. Its context answers getVersion with the
  // fixture's version behind Answer's "string:" type tag.
  EXPECT_NE(core_->current_handler(), first);
  EXPECT_TRUE(core_->current_handler()->context()->IsSame(inner));
  EXPECT_EQ(Answer("NaBridge.getVersion()", inner), "string:3.4.5.6");
  // A stranger's frame, created later, does not take the updates meant for
  // the school's pages.
  CreateContext(browser_->AddFrame("s", "https://stranger.test/"));
  // A later context on another origin leaves the current handler with inner.
  EXPECT_TRUE(core_->current_handler()->context()->IsSame(inner));
}

TEST_F(RendererContextTest, TheCoursewareFrameFollowsItsContexts) {
  const std::string container = "https://dcw.zumova.com/dcw/app/container?id=1";
  CefRefPtr<cef_testing::FakeFrame> first = browser_->AddFrame("a", container);
  // Extra query text after the container address still counts as courseware. The "/other" path on
  // the same host does not, so plain never takes the role.
  CefRefPtr<cef_testing::FakeFrame> second = browser_->AddFrame("b", container + "&n=2");
  CefRefPtr<cef_testing::FakeFrame> plain = browser_->AddFrame("c", "https://dcw.zumova.com/other");
  CefRefPtr<CefV8Context> first_context = CreateContext(first);
  EXPECT_EQ(client::CoursewareFrameOf(browser_.get()).get(), first.get());
  CreateContext(plain);
  EXPECT_EQ(client::CoursewareFrameOf(browser_.get()).get(), first.get());
  CefRefPtr<CefV8Context> second_context = CreateContext(second);
  // The newest matching context takes over, even though first is still alive.
  EXPECT_EQ(client::CoursewareFrameOf(browser_.get()).get(), second.get());
  TakeReports();
  ReleaseContext(first, first_context);
  EXPECT_EQ(client::CoursewareFrameOf(browser_.get()).get(), second.get());
  ReleaseContext(second, second_context);
  // Releasing first, which no longer holds the role, leaves second in place. Releasing second
  // clears the role to null rather than falling back to first.
  EXPECT_FALSE(client::CoursewareFrameOf(browser_.get()));
  // Each release is reported with its frame's URL, in release order.
  EXPECT_EQ(TakeReports(), (Reports{{"bridge_OnContextReleased", container},
                                    {"bridge_OnContextReleased", container + "&n=2"}}));
}

TEST_F(RendererContextTest, StartUpValuesAreReadOnce) {
  EXPECT_EQ(core_->version(), kVersion);
  EXPECT_EQ(core_->channel_id(), "channel-9");
  EXPECT_TRUE(core_->enable_na_to_zm());
  EXPECT_EQ(core_->cloud_config(), "{}");

  // A short or mistyped list leaves values empty or false.
  client::RendererCore short_core;
  // Index 0 is a string, index 1 is an int where the channel string is read, and index 2 is
  // absent. So the channel comes out empty and the flag false.
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetString(0, "1.0");
  list->SetInt(1, 5);
  short_core.OnRenderThreadCreated(list);
  EXPECT_EQ(short_core.version(), "1.0");
  EXPECT_EQ(short_core.channel_id(), "");
  EXPECT_FALSE(short_core.enable_na_to_zm());
  const Lines lines = TakeDebugLines();
  ASSERT_FALSE(lines.empty());
  // The last debug line records the flag as 0.
  EXPECT_EQ(lines.back(), "zcef OnRenderThreadCreated enable_na_to_zm=0");
}

TEST_F(RendererContextTest, WebKitStartSetsTheMachineCrashKey) {
  SetAdapterListSourceForTesting([](std::vector<AdapterInfo>* list) {
    AdapterInfo adapter;
    adapter.mac = "aa-bb-cc-dd-ee-ff";
    list->push_back(adapter);
    return 0;
  });
  // Clearing the stored machine id makes OnWebKitInitialized compute it from the single fake
  // adapter, whose MAC becomes the crash key value unchanged.
  ResetMachineIdForTesting();
  core_->OnWebKitInitialized();
  EXPECT_EQ(cef_crash_util::GetCrashKeyValue("machineId"), "aa-bb-cc-dd-ee-ff");
  EXPECT_EQ(TakeDebugLines(), Lines{"zcef OnWebKitInitialized"});
  // Restores the real adapter source and clears the id, so later tests do not see this one.
  SetAdapterListSourceForTesting(nullptr);
  ResetMachineIdForTesting();
}

}  // namespace
