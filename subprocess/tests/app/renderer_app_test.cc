/*
 * Tests how the type switch sets the process type, and how the sub-process entry exits and
 * announces itself. The ClientAppRenderer tests check that load events, uncaught exceptions,
 * render-thread data and browser messages reach the renderer core. The bridge fixture captures
 * reports, debug lines and sent messages, and TakeReports and TakeDebugLines drain them between
 * checks.
 */
#include <string>
#include <vector>

#include "include/cef_command_line.h"
#include "libcef/engine/common/subprocess.h"
#include "subprocess/client_app_renderer.h"
#include "subprocess/renderer_report.h"
#include "subprocess/tests/bridge/bridge_test_fixture.h"

namespace {

using Reports = std::vector<std::pair<std::string, std::string>>;

TEST(ClientAppTest, TheTypeSwitchDecidesTheProcessType) {
  struct Case {
    std::vector<std::string> arguments;
    client::ClientApp::ProcessType type;
  };
  // The switch is matched by exact case: "Renderer" counts as another process. No switch at all
  // means the browser process, while an empty value means another process.
  const Case cases[] = {
      {{"zumovahelper"}, client::ClientApp::BrowserProcess},
      {{"zumovahelper", "--type=renderer"}, client::ClientApp::RendererProcess},
      {{"zumovahelper", "--type=Renderer"}, client::ClientApp::OtherProcess},
      {{"zumovahelper", "--type=gpu-process"}, client::ClientApp::OtherProcess},
      {{"zumovahelper", "--type="}, client::ClientApp::OtherProcess},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    std::vector<char*> argv;
    for (const std::string& a : c.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
    command_line->InitFromArgv(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(client::ClientApp::GetProcessType(command_line), c.type);
  }
  // A null command line is treated as the browser process.
  EXPECT_EQ(client::ClientApp::GetProcessType(nullptr), client::ClientApp::BrowserProcess);
}

TEST(SubprocessEntryTest, ExitsWithZeroAndAnnouncesOnlyRenderers) {
  testing_support::DebugLogCapture log;
  struct Case {
    const char* type_switch;
    bool announced;
  };
  for (const Case& c : {Case{nullptr, false}, Case{"--type=renderer", true},
                        Case{"--type=Renderer", false}, Case{"--type=gpu-process", false}}) {
    SCOPED_TRACE(c.type_switch ? c.type_switch : "(none)");
    char program[] = "zumovahelper";
    std::string type = c.type_switch ? c.type_switch : "";
    // argv ends with a null. argc is 1 when there is no switch, so that slot holds the terminator
    // rather than a counted argument.
    char* argv[] = {program, type.empty() ? nullptr : type.data(), nullptr};
    // The entry turns a negative result from CefExecuteProcess into 0, so every case expects 0.
    EXPECT_EQ(CefSubprocessEntry(type.empty() ? 1 : 2, argv), 0);
    EXPECT_EQ(log.Take(), c.announced ? std::vector<std::string>{"cef Render Process"}
                                      : std::vector<std::string>{});
  }
}

// The application's own operations on top of the renderer core.
class ClientAppRendererTest : public BridgeTest {};

TEST_F(ClientAppRendererTest, LoadEventsOfEveryFrameAreReported) {
  CefRefPtr<client::ClientAppRenderer> app = new client::ClientAppRenderer();
  // The app acts as both handlers itself.
  EXPECT_EQ(app->GetRenderProcessHandler().get(), static_cast<CefRenderProcessHandler*>(app.get()));
  EXPECT_EQ(app->GetLoadHandler().get(), static_cast<CefLoadHandler*>(app.get()));
  CefRefPtr<cef_testing::FakeFrame> inner = browser_->AddFrame("inner", "https://other.test/in");
  app->OnLoadStart(browser_.get(), inner.get(), TT_LINK);
  // A load end is reported with its frame's URL, here kMainUrl. A load error is reported with the
  // failed URL, not the frame's URL.
  app->OnLoadEnd(browser_.get(), browser_->main_frame().get(), 200);
  app->OnLoadError(browser_.get(), inner.get(), ERR_CONNECTION_REFUSED, "refused",
                   "https://other.test/failed");
  EXPECT_EQ(TakeReports(), (Reports{{"bridge_OnLoadStart", "https://other.test/in"},
                                    {"bridge_OnLoadEnd", kMainUrl},
                                    {"bridge_OnLoadError", "https://other.test/failed"}}));
  app->OnBrowserCreated(browser_.get());
  const auto lines = TakeDebugLines();
  ASSERT_EQ(lines.size(), 1u);
  // Only the prefix is checked, since the text after "browser=" varies.
  EXPECT_EQ(lines[0].rfind("zcef OnBrowserCreated browser=", 0), 0u);
}

TEST_F(ClientAppRendererTest, AnUncaughtPageErrorIsOnlyWrittenToTheDebugOutput) {
  CefRefPtr<client::ClientAppRenderer> app = new client::ClientAppRenderer();
  CefRefPtr<CefV8Value> result;
  CefRefPtr<CefV8Exception> exception;
  // The failed Eval provides the exception object that OnUncaughtException receives.
  ASSERT_FALSE(main_->Eval("throw new TypeError('page fault')", "", 1, result, exception));
  ASSERT_TRUE(exception);
  app->OnUncaughtException(browser_.get(), browser_->main_frame().get(), main_, exception, nullptr);
  EXPECT_EQ(TakeDebugLines(),
            std::vector<std::string>{"zcef OnUncaughtException TypeError: page fault"});
  // The exception produces neither a report nor a message to the browser.
  EXPECT_EQ(TakeReports(), Reports{});
  EXPECT_TRUE(browser_->sent_messages().empty());
}

TEST_F(ClientAppRendererTest, MessagesAndContextsReachTheCore) {
  CefRefPtr<client::ClientAppRenderer> app = new client::ClientAppRenderer();
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetString(0, "7.7.7.7");
  // Index 0 of the list carries the version.
  app->OnRenderThreadCreated(list);
  EXPECT_EQ(app->core().version(), "7.7.7.7");
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("msg_set_cloud_config");
  message->GetArgumentList()->SetBool(0, true);
  // A cloud-config message is a notification, so it answers false even when the core takes its
  // values.
  EXPECT_FALSE(app->OnProcessMessageReceived(browser_.get(), PID_BROWSER, message));
  EXPECT_TRUE(app->core().enable_na_to_zm());
}

}  // namespace
