/*
 * Tests the handler's engine callbacks: popups and the rules for who may open them, load errors,
 * keys and menus in debug mode, DevTools, thread hopping, the browser list, and recovery from
 * renderer and plugin crashes. The fixture resets the handler's process-wide crash counters, swaps
 * the reporter and the window-rect reader, and registers browser 7. `UseConfig` swaps the
 * configuration for a single test, and `RunPendingUiTasks` drains work posted to the UI thread.
 * Results are read from the fake browser, the `RecordingDelegate` and the recorded reports.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "cef/testing/fake_browser.h"
#include "common/browser/browser_reports.h"
#include "common/browser/program_hosts.h"
#include "common/browser/simple_handler.h"
#include "common/browser/tests/browser_test_env.h"
#include "common/browser/tests/handler/recording_delegate.h"
#include "include/cef_menu_model.h"
#include "include/wrapper/cef_closure_task.h"
#include "libcef/task/task_internal.h"
#include "testing/support/debug_log_capture.h"

namespace {

using cef_testing::FakeBrowser;

struct Report {
  std::string event_id;
  std::string sender;
  bool operator==(const Report& o) const { return event_id == o.event_id && sender == o.sender; }
};

class SimpleHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cef_task_internal::InitUiThread());
    // The crash counters are process-wide, so without this reset the crash-count tests would
    // depend on which tests ran before them.
    SimpleHandler::ResetProcessCountersForTesting();
    previous_reporter_ =
        SetBrowserReporterForTesting([this](const std::string& e, const std::string& s) {
          reports_.push_back({e, s});
        });
    // The fake windows are numbers, not widgets: each lies at a place made
    // from its handle.
    previous_rect_reader_ = SimpleHandler::SetWindowRectReaderForTesting(
        +[](CefWindowHandle w) { return CefRect(int(w), 20, 640, 480); });
    handler_ = new SimpleHandler(&delegate_);
    browser_ = new FakeBrowser(7, FakeBrowser::Side::kBrowserProcess, "https://app.test/main");
    handler_->OnAfterCreated(browser_.get());
  }
  void TearDown() override {
    SetBrowserReporterForTesting(previous_reporter_);
    SimpleHandler::SetWindowRectReaderForTesting(previous_rect_reader_);
    cef_task_internal::Shutdown();
  }

  void UseConfig(const std::string& json) {
    // The old sandbox must end first: assigning straight over it would build the new one before
    // the old one's end resets the configuration, undoing the new settings.
    config_.reset();  // its end resets the configuration
    config_ = std::make_unique<browser_test::ConfigSandbox>(json);
  }
  void RunPendingUiTasks() {
    // Posts a marker task and runs the UI loop until it has run; tasks posted earlier run first,
    // so every call queued from another thread has finished by then.
    bool done = false;
    CefPostTask(TID_UI, [&done] { done = true; });
    cef_task_internal::RunUiUntil([&done] { return done; }, 20000);
  }
  // Renders each sent message as its name followed by its arguments read as strings and separated
  // by spaces, so a message with no arguments is just its name.
  std::vector<std::string> Sent(const CefRefPtr<FakeBrowser>& b) {
    std::vector<std::string> out;
    for (const auto& m : b->sent_messages()) {
      std::string s = m.message->GetName().ToString();
      CefRefPtr<CefListValue> args = m.message->GetArgumentList();
      for (size_t i = 0; i < args->GetSize(); ++i) s += " " + args->GetString(i).ToString();
      out.push_back(s);
    }
    return out;
  }

  RecordingDelegate delegate_;
  CefRefPtr<SimpleHandler> handler_;
  CefRefPtr<FakeBrowser> browser_;
  std::vector<Report> reports_;
  std::unique_ptr<browser_test::ConfigSandbox> config_;
  ReportEventFn previous_reporter_;
  SimpleHandler::WindowRectReader previous_rect_reader_ = nullptr;
};

TEST_F(SimpleHandlerTest, OnlyPopupDispositionOpensOthersGoToThePage) {
  struct Case {
    cef_window_open_disposition_t disposition;
    bool opens;
  };
  const Case cases[] = {{WOD_NEW_POPUP, true},           {WOD_CURRENT_TAB, false},
                        {WOD_NEW_FOREGROUND_TAB, false}, {WOD_NEW_BACKGROUND_TAB, false},
                        {WOD_NEW_WINDOW, false},         {WOD_SINGLETON_TAB, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disposition);
    browser_->ClearSentMessages();
    CefPopupFeatures features;
    CefWindowInfo info;
    CefRefPtr<CefClient> client;
    CefBrowserSettings settings;
    bool no_js = false;
    // The return value is "cancelled": only a real popup opens, and it opens with this handler as
    // its client.
    const bool cancelled = handler_->OnBeforePopup(browser_.get(), browser_->main_frame().get(),
                                                   "https://other.test/x", "", c.disposition, true,
                                                   features, info, client, settings, &no_js);
    EXPECT_EQ(cancelled, !c.opens);
    if (c.opens) {
      EXPECT_EQ(client.get(), static_cast<CefClient*>(handler_.get()));
      EXPECT_TRUE(browser_->sent_messages().empty());
    } else {
      // Each blocked disposition is cancelled and its URL is forwarded to the page in
      // `msg_popUpUrl`.
      EXPECT_EQ(Sent(browser_), std::vector<std::string>{"msg_popUpUrl https://other.test/x"});
    }
  }
}

// Without the user's gesture only the school's documents open anything; a
// stranger's request, or one whose asker the engine does not name, is
// dropped without reaching the page.
TEST_F(SimpleHandlerTest, WithoutAUserGestureOnlyTheSchoolsDocumentsOpenAnything) {
  // The origin of `"url"` and the cookie domain decide which requesting documents count as the
  // school's.
  UseConfig(R"({"url": "https://school.test/app/", "cookieDomain": "school.test"})");
  struct Case {
    const char* requester;  // the URL the engine named for the asking document
    cef_window_open_disposition_t disposition;
    bool gesture;
    const char* outcome;  // "opens", "page" (msg_popUpUrl) or "dropped"
  };
  const Case cases[] = {
      {"https://school.test/app/class", WOD_NEW_POPUP, false, "opens"},
      {"https://school.test/", WOD_NEW_POPUP, false, "opens"},  // its origin alone
      {"https://live.school.test/room", WOD_NEW_FOREGROUND_TAB, false, "page"},
      {"https://stranger.test/frame", WOD_NEW_POPUP, false, "dropped"},
      {"https://stranger.test/frame", WOD_NEW_FOREGROUND_TAB, false, "dropped"},
      {"", WOD_NEW_POPUP, false, "dropped"},
      {"https://stranger.test/frame", WOD_NEW_POPUP, true, "opens"},
      {"https://stranger.test/frame", WOD_NEW_FOREGROUND_TAB, true, "page"},
      {"", WOD_NEW_POPUP, true, "opens"},
  };
  testing_support::DebugLogCapture lines;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.requester) + (c.gesture ? " with" : " without") + " a gesture, " +
                 std::to_string(c.disposition));
    browser_->ClearSentMessages();
    lines.Clear();
    CefRefPtr<cef_testing::FakeFrame> requester =
        new cef_testing::FakeFrame(browser_.get(), -1, "", c.requester, nullptr);
    CefPopupFeatures features;
    CefWindowInfo info;
    CefRefPtr<CefClient> client;
    CefBrowserSettings settings;
    bool no_js = false;
    const bool cancelled =
        handler_->OnBeforePopup(browser_.get(), requester.get(), "https://target.test/x", "",
                                c.disposition, c.gesture, features, info, client, settings, &no_js);
    // The outcome comes from the return value and the sent messages: not cancelled means
    // `"opens"`, cancelled with a message means `"page"`, and cancelled with nothing sent means
    // `"dropped"`.
    const std::string outcome = !cancelled ? "opens" : Sent(browser_).empty() ? "dropped" : "page";
    EXPECT_EQ(outcome, c.outcome);
    // Each dropped request writes exactly one refusal line; a request that opens or goes to the
    // page writes none.
    EXPECT_EQ(lines.CountPrefix("zcef popup refused: "), outcome == "dropped" ? 1u : 0u);
  }
}

TEST_F(SimpleHandlerTest, LoadErrorRules) {
  // A load that fails on this host is reported but shows no error page, just like an aborted load.
  const std::string board = std::string("https://") + ClassroomBoardHost2() + "/lesson";
  CefRefPtr<cef_testing::FakeFrame> sub = browser_->AddFrame("inner", "https://cdn.test/f");
  struct Case {
    const char* what;
    CefRefPtr<CefFrame> frame;
    cef_errorcode_t code;
    std::string failed;
    bool error_page;
  };
  const Case cases[] = {
      {"aborted", browser_->main_frame().get(), ERR_ABORTED, "https://app.test/next", false},
      {"classroom board", browser_->main_frame().get(), ERR_CONNECTION_REFUSED, board, false},
      {"main frame", browser_->main_frame().get(), ERR_NAME_NOT_RESOLVED, "https://gone.test/",
       true},
      {"sub-frame: the main frame's URL is sent", sub.get(), ERR_FAILED, "https://cdn.test/f",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    browser_->ClearSentMessages();
    reports_.clear();
    handler_->OnLoadError(browser_.get(), c.frame, c.code, "", c.failed);
    // Every failure is reported with the failed URL as the sender, whether or not an error page
    // follows.
    EXPECT_EQ(reports_, (std::vector<Report>{{"app_OnLoadError", c.failed}}));
    EXPECT_EQ(Sent(browser_),
              c.error_page ? std::vector<std::string>{"msg_showErrPage https://app.test/main"}
                           : std::vector<std::string>{});
  }
}

TEST_F(SimpleHandlerTest, LongFailedUrlIsReportedByItsFirst256Bytes) {
  const std::string url = "https://x.test/" + std::string(285, 'a');  // 300 bytes
  handler_->OnLoadError(browser_.get(), browser_->main_frame().get(), ERR_FAILED, "", url);
  ASSERT_EQ(reports_.size(), 1u);
  // The 300-byte URL is reported as its first 256 bytes.
  EXPECT_EQ(reports_[0].sender, url.substr(0, 256));
  // A character is never cut in half.
  const std::string wide = std::string(255, 'b') + "\xE4\xB8\xAD" + "tail";
  reports_.clear();
  handler_->OnLoadError(browser_.get(), browser_->main_frame().get(), ERR_FAILED, "", wide);
  EXPECT_EQ(reports_[0].sender, std::string(255, 'b'));
}

TEST_F(SimpleHandlerTest, KeysAndMenusOnlyInDebugMode) {
  CefKeyEvent ctrl_shift_i;
  ctrl_shift_i.windows_key_code = 73;
  ctrl_shift_i.modifiers = EVENTFLAG_CONTROL_DOWN | EVENTFLAG_SHIFT_DOWN;
  CefKeyEvent ctrl_i = ctrl_shift_i;
  ctrl_i.modifiers = EVENTFLAG_CONTROL_DOWN;
  CefKeyEvent f5;
  f5.windows_key_code = 116;
  CefKeyEvent f5_up = f5;
  f5_up.type = KEYEVENT_KEYUP;

  // Builds a menu of `items` entries with command ids starting at 100.
  auto menu_of = [](int items) {
    CefRefPtr<CefMenuModel> model = CefMenuModel::Create();
    for (int i = 0; i < items; ++i) model->AddItem(100 + i, "item");
    return model;
  };

  for (bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "debug" : "not debug");
    UseConfig(debug ? R"({"debug": true})" : R"({"debug": false})");
    CefRefPtr<cef_testing::FakeBrowserHost> host = browser_->host();
    // Counts are taken before each pass, so the checks look only at what this pass added.
    const size_t tools_before = host->devtools_requests().size();
    const int reloads_before = browser_->reload_count();

    EXPECT_EQ(handler_->OnPreKeyEvent(browser_.get(), ctrl_shift_i, nullptr, nullptr), debug);
    EXPECT_FALSE(handler_->OnPreKeyEvent(browser_.get(), ctrl_i, nullptr, nullptr));
    EXPECT_EQ(handler_->OnPreKeyEvent(browser_.get(), f5, nullptr, nullptr), debug);
    EXPECT_FALSE(handler_->OnPreKeyEvent(browser_.get(), f5_up, nullptr, nullptr));
    EXPECT_EQ(browser_->reload_count() - reloads_before, debug ? 1 : 0);
    ASSERT_EQ(host->devtools_requests().size() - tools_before, debug ? 1u : 0u);
    if (debug) {
      // The keyboard shortcut opens DevTools at (100, 100).
      EXPECT_EQ(host->devtools_requests().back(), CefPoint(100, 100));
    }

    CefRefPtr<CefMenuModel> small = menu_of(5);
    CefRefPtr<CefMenuModel> large = menu_of(6);
    handler_->OnBeforeContextMenu(browser_.get(), nullptr, nullptr, small);
    handler_->OnBeforeContextMenu(browser_.get(), nullptr, nullptr, large);
    if (debug) {
      EXPECT_EQ(small->GetCount(), 6);
      EXPECT_EQ(small->GetCommandIdAt(5), SimpleHandler::kDevToolsCommandId);
      EXPECT_EQ(small->GetLabelAt(5).ToString(), "DevTools");
      EXPECT_EQ(large->GetCount(), 7);
    } else {
      // Outside debug mode a 5-item menu is emptied while a 6-item one is left whole; in debug
      // mode both gain a DevTools entry at the end.
      EXPECT_EQ(small->GetCount(), 0);
      EXPECT_EQ(large->GetCount(), 6);
    }
  }
  // Command 220 is handled, while 102, one of the menu's own items, is left to the engine.
  EXPECT_TRUE(
      handler_->OnContextMenuCommand(browser_.get(), nullptr, nullptr, 220, EVENTFLAG_NONE));
  EXPECT_FALSE(
      handler_->OnContextMenuCommand(browser_.get(), nullptr, nullptr, 102, EVENTFLAG_NONE));
}

TEST_F(SimpleHandlerTest, DevToolsTwiceBringsTheOpenOnesForward) {
  // Gives the browser a window handle, so the rect reader places DevTools at x = 0x51.
  browser_->host()->set_window_handle(0x51);
  handler_->ShowDevTools(browser_.get(), CefPoint(100, 100));
  handler_->ShowDevTools(browser_.get(), CefPoint(100, 100));
  const std::vector<CefWindowInfo> windows = browser_->host()->devtools_windows();
  ASSERT_EQ(windows.size(), 2u);
  // The first opens a popup over the browser's window; the second passes the
  // default description, which only brings the open tools forward.
  EXPECT_TRUE(windows[0].is_popup);
  EXPECT_EQ(windows[0].parent_window, 0x51u);
  EXPECT_EQ(windows[0].window_name.ToString(), "DevTools");
  EXPECT_EQ(windows[0].bounds, CefRect(0x51, 20, 640, 480));
  EXPECT_FALSE(windows[1].is_popup);
  EXPECT_TRUE(windows[1].bounds.IsEmpty());
  EXPECT_EQ(windows[1].parent_window, kNullWindowHandle);
  EXPECT_TRUE(windows[1].window_name.empty());
  EXPECT_TRUE(browser_->host()->HasDevTools());
}

// The worker thread only posts; the calls run later, in order, on the UI thread.
TEST_F(SimpleHandlerTest, CallsFromOtherThreadsRunOnTheUiThread) {
  CefRefPtr<FakeBrowser> second = new FakeBrowser(8);
  std::thread([&] {
    handler_->NotifyBrowserCreated(second.get());
    handler_->ShowDevTools(second.get(), CefPoint(1, 2));
    handler_->DetachDelegate();
  }).join();
  // Nothing has happened yet: each call waits for the UI thread.
  EXPECT_EQ(delegate_.created, std::vector<int>{7});
  EXPECT_TRUE(second->host()->devtools_requests().empty());
  RunPendingUiTasks();
  EXPECT_EQ(delegate_.created, (std::vector<int>{7, 8}));
  EXPECT_EQ(second->host()->devtools_requests().size(), 1u);
  // Detaching was queued after the other two calls, so the delegate still received browser 8
  // before it was removed.
  EXPECT_EQ(handler_->delegate(), nullptr);
}

// The engine's callbacks belong to the UI thread: one reached from another
// thread stops a debug build with a line that names it (release runs it).
TEST_F(SimpleHandlerTest, EngineCallbackFromAnotherThreadStopsNamingItself) {
  // The threadsafe style re-runs the test in a new process, as death tests that start threads
  // require.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CefRefPtr<FakeBrowser> popup = new FakeBrowser(9);
  EXPECT_DEBUG_DEATH(
      std::thread([&] { handler_->OnAfterCreated(popup.get()); }).join(),
      "Check failed: CefCurrentlyOn\\(TID_UI\\)\\. OnAfterCreated called off its thread");
}

TEST_F(SimpleHandlerTest, BrowserListOrderAndClosing) {
  CefRefPtr<FakeBrowser> popup = new FakeBrowser(9);
  handler_->OnAfterCreated(popup.get());
  // A later browser joins the list without being announced to the delegate.
  EXPECT_EQ(delegate_.created, std::vector<int>{7});  // only the first is announced

  handler_->SendProcessMessageToFirstBrowser(PID_RENDERER, CefProcessMessage::Create("a"));
  EXPECT_TRUE(
      handler_->SendProcessMessageToBrowser(9, PID_RENDERER, CefProcessMessage::Create("b")));
  // An id that is not in the list sends nothing and returns false.
  EXPECT_FALSE(
      handler_->SendProcessMessageToBrowser(3, PID_RENDERER, CefProcessMessage::Create("c")));
  EXPECT_EQ(browser_->sent_message_names(), std::vector<std::string>{"a"});
  EXPECT_EQ(popup->sent_message_names(), std::vector<std::string>{"b"});

  handler_->OnBeforeClose(browser_.get());
  // Once browser 7 is closed, the popup is first in the list and receives the message.
  handler_->SendProcessMessageToFirstBrowser(PID_RENDERER, CefProcessMessage::Create("d"));
  EXPECT_EQ(popup->sent_message_names(), (std::vector<std::string>{"b", "d"}));
  handler_->DetachDelegate();
  handler_->OnBeforeClose(popup.get());
  // The delegate is detached before the popup closes, so only browser 7's close is recorded.
  EXPECT_EQ(delegate_.closed, std::vector<int>{7});  // no delegate for the second close
  EXPECT_TRUE(
      handler_->SendProcessMessageToFirstBrowser(PID_RENDERER, CefProcessMessage::Create("e")));
}

TEST_F(SimpleHandlerTest, RendererCrashRecoverySequence) {
  UseConfig(R"({"url": "https://start.test/index.html"})");
  // The page URL contains `&` and a space, so the redirect value shows how they are encoded: `&`
  // becomes `%26` and the space becomes `+`.
  browser_->main_frame()->set_url("https://app.test/room?id=1&name=a b");
  const std::string page = "https://app.test/room?id=1&name=a b";
  const std::string recovery =
      "https://start.test/index.html#/crashrecovery?redirect="
      "https%3A%2F%2Fapp.test%2Froom%3Fid%3D1%26name%3Da+b";
  std::vector<std::string> expected;
  for (int n = 1; n <= 21; ++n) {
    handler_->OnRenderProcessTerminated(browser_.get(), TS_PROCESS_CRASHED);
    // Crashes 1 and 2 reopen the page itself, crashes 3 to 19 reopen the recovery page, and
    // crashes 20 and 21 reopen nothing.
    if (n <= 2)
      expected.push_back(page);
    else if (n <= 19)
      expected.push_back(recovery);
  }
  EXPECT_EQ(delegate_.new_tabs, expected);
  // Every crash is reported, including the ones that reopen nothing.
  EXPECT_EQ(reports_.size(), 21u);
  EXPECT_EQ(reports_.back(), (Report{"app_render_crash", page}));
}

TEST_F(SimpleHandlerTest, DebugModeTakesTheRecoveryRouteAtOnce) {
  UseConfig(R"({"debug": true, "url": "https://start.test/"})");
  // In debug mode the first crash already goes to the recovery page, built from the configured
  // `"url"` and the main frame's URL.
  handler_->OnRenderProcessTerminated(browser_.get(), TS_PROCESS_OOM);
  EXPECT_EQ(delegate_.new_tabs,
            std::vector<std::string>{"https://start.test/#/crashrecovery?redirect="
                                     "https%3A%2F%2Fapp.test%2Fmain"});
  // Without a delegate nothing is reopened, and the crash is still reported.
  handler_->DetachDelegate();
  handler_->OnRenderProcessTerminated(browser_.get(), TS_PROCESS_OOM);
  EXPECT_EQ(delegate_.new_tabs.size(), 1u);
  // The second crash is still reported even though nothing is reopened.
  EXPECT_EQ(reports_.size(), 2u);
}

TEST_F(SimpleHandlerTest, PluginCrashReloadsThirtyTimesAndReportsEvery) {
  for (int n = 0; n < 31; ++n) handler_->OnPluginCrashed(browser_.get(), "/lib/plugin.so");
  // Crashes 1 to 30 reload the main frame's URL; crash 31 is only reported.
  EXPECT_EQ(browser_->main_frame()->loaded_urls(),
            std::vector<std::string>(30, "https://app.test/main"));
  EXPECT_EQ(reports_.size(), 31u);
  EXPECT_EQ(reports_.back(), (Report{"app_plugin_crash", "https://app.test/main"}));
}

TEST_F(SimpleHandlerTest, FullscreenChangeReachesTheWindow) {
  testing_support::DebugLogCapture lines;
  handler_->OnFullscreenModeChange(browser_.get(), true);
  handler_->OnFullscreenModeChange(browser_.get(), false);
  EXPECT_EQ(delegate_.fullscreen, (std::vector<bool>{true, false}));
  // Each change writes a debug line with the flag printed as 1 or 0.
  EXPECT_EQ(lines.Lines(), (std::vector<std::string>{"zcef OnFullscreenModeChange 1",
                                                     "zcef OnFullscreenModeChange 0"}));
}

}  // namespace
