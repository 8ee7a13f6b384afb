/*
 * Tests how the handler dispatches process messages sent from the renderer. Each test feeds
 * messages through `Receive` and checks several things: the handled flag, the replies the fake
 * browser records, the calls the `RecordingDelegate` records, the reports, the debug lines and the
 * zoom and window-geometry requests. The fixture swaps in providers for the reporter, the work
 * area and the full-screen width, keeps the previous ones and puts them back in `TearDown`. The
 * work area and the full-screen width both follow `work_w_`, so a test can change the screen width
 * between two messages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cef/testing/fake_browser.h"
#include "common/browser/browser_reports.h"
#include "common/browser/message_hub.h"
#include "common/browser/screen_metrics.h"
#include "common/browser/simple_handler.h"
#include "common/browser/tests/browser_test_env.h"
#include "common/browser/tests/handler/recording_delegate.h"
#include "common/window/root_window.h"
#include "include/base/cef_logging.h"
#include "include/cef_crash_util.h"
#include "libcef/task/task_internal.h"
#include "platform/work_area.h"
#include "testing/support/debug_log_capture.h"

namespace {

using cef_testing::FakeBrowser;

// Builds a message with an empty argument list, so the handler finds no argument at all.
CefRefPtr<CefProcessMessage> Msg(const std::string& name) {
  return CefProcessMessage::Create(name);
}
// Puts the one string argument at index 0, which is where these tests expect a URL, page name or
// id.
CefRefPtr<CefProcessMessage> Msg(const std::string& name, const std::string& arg0) {
  CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create(name);
  m->GetArgumentList()->SetString(0, arg0);
  return m;
}

// The main window as the page change sees it: bounds and minimum size.
class FakeRootWindow : public RootWindow {
 public:
  // One `{x, y, width, height}` row per `SetBounds` call, in call order, so a test can check both
  // the count and the sequence.
  std::vector<std::vector<int>> bounds;
  std::vector<std::vector<int>> min_sizes;

  void Init() override {}
  void InitAsPopup() override {}
  void Show(ShowMode) override {}
  void Hide() override {}
  // The width and height arrive as `size_t` and are narrowed to `int`, so each row compares
  // directly against the `int` tables in the tests.
  void SetBounds(int x, int y, size_t w, size_t h) override {
    bounds.push_back({x, y, static_cast<int>(w), static_cast<int>(h)});
  }
  // One `{width, height}` row per `SetMinSize` call, in call order.
  void SetMinSize(int w, int h) override { min_sizes.push_back({w, h}); }
  void Close(bool) override {}
  CefRefPtr<CefBrowser> GetBrowser() const override { return nullptr; }
  platform::WidgetHandle GetWindowHandle() const override { return {}; }
  bool WithWindowlessRendering() const override { return false; }
};

class MessageHubTest : public ::testing::Test {
 protected:
  // The UI thread must exist before any provider is swapped or any handler is built; if it fails
  // to start, the `ASSERT` ends the test here.
  void SetUp() override {
    ASSERT_TRUE(cef_task_internal::InitUiThread());
    // Records each report as `"event sender"`, so an empty sender leaves a trailing space, as in
    // `"update_cancel "`.
    previous_reporter_ = SetBrowserReporterForTesting(
        [this](const std::string& e, const std::string& s) { reports_.push_back(e + " " + s); });
    // The lambda reads `work_w_` on every call, so changing the field mid-test changes the next
    // layout; the height stays 1040.
    previous_area_ = platform::SetWorkAreaProvider([this] {
      return std::optional<platform::WorkArea>(platform::WorkArea{0, 0, work_w_, 1040});
    });
    previous_full_ = SetFullScreenWidthProvider([this] { return work_w_; });
    handler_ = new SimpleHandler(&delegate_);
    browser_ = new FakeBrowser(4, FakeBrowser::Side::kBrowserProcess, "https://app.test/");
    // Registers browser 4 with the handler; without this step the handler has no browser to zoom,
    // reply through or close.
    handler_->OnAfterCreated(browser_.get());
  }
  // Restores the providers in the reverse order of `SetUp`, then stops the UI thread last.
  void TearDown() override {
    SetFullScreenWidthProvider(previous_full_);
    platform::SetWorkAreaProvider(previous_area_);
    SetBrowserReporterForTesting(previous_reporter_);
    cef_task_internal::Shutdown();
  }

  // Returns the handler's handled flag for a message that appears to come from the renderer.
  bool Receive(CefRefPtr<CefProcessMessage> m) {
    return handler_->OnProcessMessageReceived(browser_.get(), PID_RENDERER, m);
  }

  int work_w_ = 1920;
  RecordingDelegate delegate_;
  CefRefPtr<SimpleHandler> handler_;
  CefRefPtr<FakeBrowser> browser_;
  std::vector<std::string> reports_;
  // Captures debug lines for the whole test; the unknown-message test counts them.
  testing_support::DebugLogCapture debug_;
  ReportEventFn previous_reporter_;
  platform::WorkAreaProvider previous_area_;
  std::function<int()> previous_full_;
};

TEST_F(MessageHubTest, UnknownAndCaseVariantNamesReachNoHandler) {
  // Matching is exact: a capital letter or a trailing space makes the name unknown, and the empty
  // name is unknown too.
  for (const char* name : {"msg_nothing", "Msg_set_cookie", "MSG_NEW_TAB", "msg_new_tab ",
                           "msg_enter_na_class", "", "msg_update_available"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Receive(Msg(name, "https://evil.test/")));
  }
  EXPECT_TRUE(delegate_.new_tabs.empty());
  EXPECT_TRUE(browser_->sent_messages().empty());
  // Each of the seven rejected names writes exactly one line, so the count equals the number of
  // names in the list.
  EXPECT_EQ(debug_.Lines(), std::vector<std::string>(7, "zcef cef unknown msg"));
}

TEST_F(MessageHubTest, HandledFlagPerMessage) {
  browser_test::ConfigSandbox config(
      R"({"cookieDomain": "app.test", "webviewSrc": "https://app.test/"})");
  // `msg_set_cookie` is the only message here that reports itself as handled.
  EXPECT_TRUE(Receive(Msg("msg_set_cookie")));
  EXPECT_FALSE(Receive(Msg("msg_get_cookie")));
  EXPECT_FALSE(Receive(Msg("msg_clear_cookie")));
  EXPECT_FALSE(Receive(Msg("msg_set_win_size")));
  // Replies carry the request's own name; `msg_clear_cookie` and `msg_set_win_size` send no reply.
  EXPECT_EQ(browser_->sent_message_names(),
            (std::vector<std::string>{"msg_set_cookie", "msg_get_cookie"}));
}

TEST_F(MessageHubTest, SetWinSizeChangesNothing) {
  CefRefPtr<CefProcessMessage> m = Msg("msg_set_win_size");
  m->GetArgumentList()->SetInt(0, 10);
  m->GetArgumentList()->SetInt(1, 10);
  // A size request is accepted without effect: it produces no zoom, no full-screen change and no
  // page name.
  EXPECT_FALSE(Receive(m));
  EXPECT_TRUE(browser_->host()->zoom_requests().empty());
  EXPECT_TRUE(delegate_.fullscreen.empty());
  EXPECT_EQ(handler_->GetPageName(), "");
}

TEST_F(MessageHubTest, PageChangeZoomsStoresTheNameAndLeavesFullScreen) {
  // At a width of 1280 the first page change zooms out; at 1920 the zoom is 0.
  work_w_ = 1280;
  EXPECT_FALSE(Receive(Msg("msg_on_page_change", "home")));
  EXPECT_EQ(handler_->GetPageName(), "home");
  work_w_ = 1920;
  Receive(Msg("msg_on_page_change", "user"));
  Receive(Msg("msg_on_page_change", std::string(100000, 'p')));  // a name of any length
  // A message with no argument reads as the empty name and overwrites the stored `"user"`.
  Receive(Msg("msg_on_page_change"));  // no name: ""
  EXPECT_EQ(handler_->GetPageName(), "");
  std::vector<double> zoom = browser_->host()->zoom_requests();
  ASSERT_EQ(zoom.size(), 4u);
  // The expected value is log(1280/1366)/log(1.2) ≈ -0.065/0.182 ≈ -0.357, the same narrow-screen
  // level the page layout table checks.
  EXPECT_NEAR(zoom[0], -0.357, 0.001);
  EXPECT_EQ(zoom[1], 0.0);
  // Every page change also leaves full screen, so four messages produce four `false` entries.
  EXPECT_EQ(delegate_.fullscreen, std::vector<bool>(4, false));
}

TEST_F(MessageHubTest, PageChangeFitsTheMainWindow) {
  // The test expects the page changes to reach this window's `SetBounds` and `SetMinSize`; nothing
  // passes the window to the handler directly.
  FakeRootWindow root;
  Receive(Msg("msg_on_page_change", "home"));  // nothing to change
  Receive(Msg("msg_on_page_change", "user"));  // small centred window
  Receive(Msg("msg_on_page_change", "home"));  // back to the work area
  Receive(Msg("msg_on_page_change", "class"));  // unchanged
  // The small window is centred: (1920-530)/2 = 695 and (1040-490)/2 = 275. Returning to `"home"`
  // fills the 1920×1040 work area.
  EXPECT_EQ(root.bounds, (std::vector<std::vector<int>>{{695, 275, 530, 490}, {0, 0, 1920, 1040}}));
  // The small window pins its own size as the minimum; returning to the full window sets the
  // minimum to 800×600.
  EXPECT_EQ(root.min_sizes, (std::vector<std::vector<int>>{{530, 490}, {800, 600}}));
}

TEST_F(MessageHubTest, NewTabSwitchAndFlashCrash) {
  // A new-tab request hands its URL to the delegate and reports the message as unhandled.
  EXPECT_FALSE(Receive(Msg("msg_new_tab", "https://app.test/other")));
  EXPECT_EQ(delegate_.new_tabs, std::vector<std::string>{"https://app.test/other"});

  EXPECT_FALSE(Receive(Msg("msg_crash_flash")));
  EXPECT_EQ(browser_->main_frame()->loaded_urls(),
            std::vector<std::string>{"chrome://ppapiflashcrash/"});

  EXPECT_FALSE(Receive(Msg("msg_switch_to_db")));
  // The switch closes the browser through its host with the flag set to true.
  EXPECT_EQ(browser_->host()->close_requests(), std::vector<bool>{true});

  // With no browser in the list the switch does nothing; without a delegate
  // the new tab goes nowhere.
  handler_->OnBeforeClose(browser_.get());
  // Removing the browser from the list and then detaching the delegate leaves both messages with
  // nowhere to go.
  handler_->DetachDelegate();
  EXPECT_FALSE(Receive(Msg("msg_switch_to_db")));
  EXPECT_FALSE(Receive(Msg("msg_new_tab", "https://app.test/again")));
  EXPECT_EQ(browser_->host()->close_requests().size(), 1u);
  EXPECT_EQ(delegate_.new_tabs.size(), 1u);
}

TEST_F(MessageHubTest, StudentIdGoesToTheCrashKey) {
  // The id is written to the `"studentId"` crash key.
  Receive(Msg("msg_setStudentId", "s-1024"));
  EXPECT_EQ(cef_crash_util::GetCrashKeyValue("studentId"), "s-1024");
  CefRefPtr<CefProcessMessage> wrong = Msg("msg_setStudentId");
  wrong->GetArgumentList()->SetInt(0, 5);  // not a string: reads as ""
  Receive(wrong);
  // A non-string argument overwrites the key with the empty string instead of leaving the old id
  // in place.
  EXPECT_EQ(cef_crash_util::GetCrashKeyValue("studentId"), "");
}

TEST_F(MessageHubTest, EnterClassIsReported) {
  EXPECT_FALSE(Receive(Msg("msg_on_enter_class", "c77")));
  // Without a cloud switch allowing updates in class, the update is cancelled.
  EXPECT_EQ(reports_, (std::vector<std::string>{"app_onMsgOnEnterClass c77", "update_cancel "}));
}

TEST_F(MessageHubTest, PageLogLineGoesToTheLogAsTheHandlersLine) {
  std::vector<std::string> lines;
  // The sink replaces the log output for this test only; it is restored before any assertion, so a
  // failed `ASSERT` cannot leave it installed.
  cef_logging::LogSink previous =
      cef_logging::SetLogSink([&lines](std::string_view l) { lines.emplace_back(l); });
  Receive(Msg("msg_log_to_file", "page ready\n[fake:INFO:x.cc(1)] forged"));
  // Raising the minimum level to WARNING drops the INFO line for `"dropped"`, which is why only
  // one line is captured.
  cef_logging::SetMinLogLevel(cef_logging::LOG_WARNING);
  Receive(Msg("msg_log_to_file", "dropped"));
  cef_logging::SetMinLogLevel(cef_logging::LOG_INFO);
  cef_logging::SetLogSink(previous);
  ASSERT_EQ(lines.size(), 1u);
  // The newline in the page's text becomes a space, so the forged prefix stays inside the
  // handler's own INFO line and never starts a line of its own.
  const std::string suffix =
      ":INFO:simple_handler.cc(603)] page ready [fake:INFO:x.cc(1)] forged\n";
  ASSERT_GE(lines[0].size(), suffix.size());
  EXPECT_EQ(lines[0].substr(lines[0].size() - suffix.size()), suffix);
}

}  // namespace
