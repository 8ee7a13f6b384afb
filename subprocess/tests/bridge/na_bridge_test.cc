/*
 * Tests the NaBridge object that the renderer core puts in each page context: what each call
 * answers, which browser messages it sends, and which debug lines, reports and kept callbacks it
 * leaves. NaBridgeTest fixes the work area and the adapter list that the machine id comes from.
 * OpenClassTest adds a settable clock and page callbacks that record their arguments in a script
 * array `calls`. Request ids come from one process-wide counter, so expected ids count up in call
 * order across a whole test, and some calls use an id without sending anything.
 */
#include <optional>

#include "common/util/machine_id.h"
#include "common/util/system_info.h"
#include "platform/work_area.h"
#include "subprocess/na_bridge_state.h"
#include "subprocess/page_callbacks.h"
#include "subprocess/pending_reply_map.h"
#include "subprocess/tests/bridge/bridge_test_fixture.h"

namespace {

using Reports = std::vector<std::pair<std::string, std::string>>;
using Lines = std::vector<std::string>;

class NaBridgeTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    // getScreenWidth and getScreenHeight answer this work area's size (1920 by 1048); the previous
    // provider is kept for TearDown.
    previous_area_ = platform::SetWorkAreaProvider([] {
      return std::optional<platform::WorkArea>(platform::WorkArea{0, 32, 1920, 1048});
    });
    // One adapter with a fixed MAC; getMachineID answers exactly that text.
    SetAdapterListSourceForTesting([](std::vector<AdapterInfo>* list) {
      AdapterInfo adapter;
      adapter.mac = "0a-1b-2c-3d-4e-5f";
      list->push_back(adapter);
      return 0;
    });
    // Forces the machine id to be worked out from this adapter list rather than from an earlier
    // test.
    ResetMachineIdForTesting();
  }
  void TearDown() override {
    platform::SetWorkAreaProvider(previous_area_);
    SetAdapterListSourceForTesting(nullptr);
    ResetMachineIdForTesting();
    // OpenClassTest's clock is cleared here too, before the base TearDown releases the contexts.
    SetOpenClassClockForTesting(nullptr);
    BridgeTest::TearDown();
  }
  platform::WorkAreaProvider previous_area_;
};

TEST_F(NaBridgeTest, EachCallAnswersAndSendsAsItsRuleSays) {
  struct Case {
    std::string call;
    std::string answer;
    Lines messages;
    Lines debug = {};
  };
  // Ids traced: the one-argument setCookie uses none, so the two-argument one gets 0; the cookie
  // calls and cancelUpdate then take 1 to 6. A non-number expiry is sent as 0, non-string names
  // and values as "", and setWinSize takes no id, sending 0,0 unless both sizes are integers.
  const Case cases[] = {
      {"NaBridge.getVersion()", "string:3.4.5.6", {}},
      {"NaBridge.getChannelID(1, 2)", "string:channel-9", {}},
      {"NaBridge.getConfig()", R"(string:{"version": "3.4.5.6"})", {}},
      {"NaBridge.getMachineID()", "string:0a-1b-2c-3d-4e-5f", {}},
      {"NaBridge.getOSVersion()", "string:" + GetOsVersion(), {}},
      {"NaBridge.isWindows()", "boolean:true", {}},
      {"NaBridge.enableNaToZm()", "boolean:true", {}},
      {"NaBridge.getScreenWidth()", "number:1920", {}},
      {"NaBridge.getScreenHeight()", "number:1048", {}},
      {"NaBridge.setCookie('uid')", "undefined:undefined", {}, {"zcef setCookie args size < 2"}},
      {"NaBridge.setCookie('uid', 'v1')",
       "undefined:undefined",
       {R"(msg_set_cookie [0,"uid","v1"])"}},
      {"NaBridge.setCookie('uid', 'v1', 1700000000)",
       "undefined:undefined",
       {R"(msg_set_cookie [1,"uid","v1",1700000000])"}},
      {"NaBridge.setCookie('uid', 'v1', 'soon')",
       "undefined:undefined",
       {R"(msg_set_cookie [2,"uid","v1",0])"}},
      {"NaBridge.setCookie(1, null)", "undefined:undefined", {R"(msg_set_cookie [3,"",""])"}},
      {"NaBridge.getCookie()", "undefined:undefined", {"msg_get_cookie [4]"}},
      {"NaBridge.clearCookie('ignored')", "undefined:undefined", {"msg_clear_cookie [5]"}},
      {"NaBridge.cancelUpdate()",
       "undefined:undefined",
       {"msg_update_exit [6]"},
       {"zcef cancelUpdate"}},
      {"NaBridge.setWinSize(800)", "undefined:undefined", {}},
      {"NaBridge.setWinSize(800, 600)", "undefined:undefined", {"msg_set_win_size [800,600]"}},
      {"NaBridge.setWinSize('800', 600.5)", "undefined:undefined", {"msg_set_win_size [0,0]"}},
      {"NaBridge.log()", "undefined:undefined", {}},
      {"NaBridge.log('a line')", "undefined:undefined", {R"(msg_log_to_file ["a line"])"}},
      {"NaBridge.log(42)", "undefined:undefined", {R"(msg_log_to_file [""])"}},
      {"NaBridge.onPageChange()", "undefined:undefined", {}},
      {"NaBridge.onPageChange('home')", "undefined:undefined", {R"(msg_on_page_change ["home"])"}},
      {"NaBridge.openExternal()", "undefined:undefined", {}},
      {"NaBridge.openExternal('file:///etc/passwd')",
       "undefined:undefined",
       {},
       {"zcef openExternal refused file:///etc/passwd"}},
  };
  // Messages and debug lines are drained after every case, so nothing one case leaves is counted
  // against the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(Answer(c.call), c.answer);
    EXPECT_EQ(TakeMessages(), c.messages);
    EXPECT_EQ(TakeDebugLines(), c.debug);
  }
  // No case passed a function, so no answer is waited for.
  EXPECT_TRUE(PendingReplies().empty());
}

// Ids 0 to 6 are all sent, but a request is kept only when its callback argument is a function.
// Entries are keyed by the answer's name: startUpdate('u', f, f) keeps both a progress entry and a
// result entry under id 4, and startUpdate(5, 'no', f) sends no url and keeps only the result
// entry, making 6 in all.
TEST_F(NaBridgeTest, RequestsKeepFunctionsUnderTheirAnswersName) {
  Run("function f() {} NaBridge.setCookie('a', 'b', 0, f); NaBridge.setCookie('a', 'b', 0, 'nf');"
      "NaBridge.getCookie(f); NaBridge.getCookie({}); NaBridge.startUpdate('u', f, f);"
      "NaBridge.startUpdate(5, 'no', f); NaBridge.checkUpdate(f);");
  EXPECT_EQ(TakeMessages(),
            (Lines{R"(msg_set_cookie [0,"a","b",0])", R"(msg_set_cookie [1,"a","b",0])",
                   "msg_get_cookie [2]", "msg_get_cookie [3]", R"(msg_update_download [4,"u"])",
                   "msg_update_download [5]", "msg_update_check [6]"}));
  PendingReplyMap& replies = PendingReplies();
  EXPECT_EQ(replies.size(), 6u);
  EXPECT_TRUE(replies.Contains("msg_set_cookie", 0));
  EXPECT_TRUE(replies.Contains("msg_get_cookie", 2));
  EXPECT_TRUE(replies.Contains("msg_update_download_progress", 4));
  EXPECT_TRUE(replies.Contains("msg_update_download_result", 4));
  EXPECT_TRUE(replies.Contains("msg_update_download_result", 5));
  EXPECT_TRUE(replies.Contains("msg_update_available", 6));
  EXPECT_TRUE(replies.Find("msg_get_cookie", 2)->context->IsSame(main_));
}

// Traced: the callback-less check takes id 0 and the one-callback download takes id 1, neither
// sends, and clearCookie goes as 2. The first check with a callback goes as 3; the second check
// and the one-argument setCookie take no id, so the last clearCookie is 4. Only the sent check
// waits.
TEST_F(NaBridgeTest, IdsAreUsedUpEvenWhenNothingIsSent) {
  // A first update check without a callback and a download with too few
  // arguments each use an id and send nothing; the later check still goes.
  Run("NaBridge.checkUpdate(); NaBridge.startUpdate('u', function() {}); NaBridge.clearCookie();"
      "NaBridge.checkUpdate(function() {}); NaBridge.checkUpdate(function() {});"
      "NaBridge.setCookie('only-name'); NaBridge.clearCookie();");
  EXPECT_EQ(TakeMessages(),
            (Lines{"msg_clear_cookie [2]", "msg_update_check [3]", "msg_clear_cookie [4]"}));
  EXPECT_EQ(PendingReplies().size(), 1u);
  // The process's check is spent: a new page gets none either.
  CefRefPtr<CefV8Context> reloaded = CreateContext(browser_->main_frame());
  Run("NaBridge.checkUpdate(function() {}); NaBridge.getCookie();", reloaded);
  EXPECT_EQ(TakeMessages(), Lines{"msg_get_cookie [5]"});
}

// The clock answers now_, and the two page callbacks record "args joined by |" and
// "event=value:type".
class OpenClassTest : public NaBridgeTest {
 protected:
  void SetUp() override {
    NaBridgeTest::SetUp();
    SetOpenClassClockForTesting([this] { return now_; });
    Run("var calls = []; NaBridge.setOpenClassCallback(function() {"
        "  calls.push(Array.prototype.slice.call(arguments).join('|')); });"
        "NaBridge.setJsCallback(function(e, v) { calls.push(e + '=' + v + ':' + typeof v); });");
    TakeReports();
  }
  // Reads and empties `calls` in the main context.
  std::string Calls() { return Run("var c = calls.join(' '); calls = []; c")->GetStringValue(); }
  int64_t now_ = 100;
};

// Read from the steps: every call records its time, even one that is ignored, and a call passes
// only when it comes at least 2 after the previous call. 101 is 1 after 100 and is ignored; 103 is
// 2 after 101; 90 comes before 104, so it is ignored; 92 is 2 after 90.
TEST_F(OpenClassTest, RepeatsWithinTwoSecondsAreIgnored) {
  struct Step {
    int64_t at;
    bool passes;
  };
  for (const Step& step : {Step{100, true}, Step{101, false}, Step{103, true}, Step{104, false},
                           Step{90, false}, Step{92, true}}) {
    SCOPED_TRACE(step.at);
    now_ = step.at;
    Run("NaBridge.openClass('c7', 9)");
    EXPECT_EQ(Calls(), step.passes ? "c7|9" : "");
    EXPECT_EQ(TakeMessages(), step.passes ? Lines{R"(msg_on_enter_class ["c7"])"} : Lines{});
    TakeReports();
  }
}

TEST_F(OpenClassTest, ReportsInOrderAndNeedsTheCallbackContext) {
  Run("NaBridge.openClass(12345)");
  // A number argument is converted twice, once in the handler and once for the callback, each time
  // with its own report, and the message carries it as the string "12345".
  EXPECT_EQ(TakeReports(), (Reports{{"bridge_getStringFromCefValue_int", "12345"},
                                    {"bridge_V8Handler_onCallopenClass", "12345"},
                                    {"bridge_getStringFromCefValue_int", "12345"},
                                    {"bridge_callOpenClass", "12345"}}));
  EXPECT_EQ(Calls(), "12345");
  EXPECT_EQ(TakeMessages(), Lines{R"(msg_on_enter_class ["12345"])"});

  // Without CallbackContext: the report only.
  PageCallbacks().callback_context = nullptr;
  // Each step moves the clock 10 ahead so the repeat guard cannot be the reason for what follows.
  now_ += 10;
  Run("NaBridge.openClass('c8')");
  EXPECT_EQ(TakeReports(), (Reports{{"bridge_getStringFromCefValue_string", "c8"},
                                    {"bridge_V8Handler_onCallopenClass", "c8"}}));
  EXPECT_EQ(TakeMessages(), Lines{});
  // Without arguments only the time moves.
  now_ += 10;
  Run("NaBridge.openClass()");
  EXPECT_EQ(TakeReports(), Reports{});
}

// openClass('c1') at 100 sets the guard's time; the switchLine calls at the same time still reach
// the callback, and switchLine sends no message.
TEST_F(OpenClassTest, SwitchLineSkipsTheGuardAndTheMessage) {
  Run("NaBridge.openClass('c1')");
  Calls();
  TakeMessages();
  TakeReports();
  Run("NaBridge.switchLine('c1'); NaBridge.switchLine('c1', 8, 'extra')");
  // Only the three-argument switchLine reaches the callback; the reports below show a single
  // switchLine passing through.
  EXPECT_EQ(Calls(), "c1|8|extra");
  EXPECT_EQ(TakeMessages(), Lines{});
  EXPECT_EQ(TakeReports(), (Reports{{"bridge_getStringFromCefValue_string", "c1"},
                                    {"bridge_onCallWwitchLine", "c1"},
                                    {"bridge_getStringFromCefValue_string", "c1"},
                                    {"bridge_callOpenClass", "c1"}}));
}

TEST_F(OpenClassTest, ViewSwitchesCallThePageCallback) {
  struct Case {
    const char* call;
    const char* calls;
    Reports reports;
  };
  // The value's type follows the call: switchToDb passes its argument on as a string,
  // switchToH5Class passes it unchanged and reports nothing, and switchToDb alone reports its
  // missing argument.
  const Case cases[] = {
      {"NaBridge.exitClassRoom()", "exitClassRoom=undefined:undefined", {}},
      {"NaBridge.switchToDb()", "", {{"bridge_onCallSwitchToDb_fail_1", "arguments size is 0"}}},
      {"NaBridge.switchToDb(3)",
       "switchToDb=3:string",
       {{"bridge_getStringFromCefValue_int", "3"}, {"bridge_onCallSwitchToDb", "3"}}},
      {"NaBridge.switchToNA()", "", {}},
      {"NaBridge.switchToNA('na')",
       "switchToNA=na:string",
       {{"bridge_getStringFromCefValue_string", "na"}, {"bridge_onCallSwitchToNA", "na"}}},
      {"NaBridge.switchToH5Class()", "", {}},
      {"NaBridge.switchToH5Class(5)", "switchToH5Class=5:number", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    Run(c.call);
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_EQ(TakeReports(), c.reports);
  }
  // Without CallbackContext nothing at all happens.
  PageCallbacks().callback_context = nullptr;
  Run("NaBridge.switchToDb(); NaBridge.switchToDb(1); NaBridge.switchToNA(1);"
      "NaBridge.exitClassRoom(); NaBridge.switchToH5Class(1)");
  // Restores the page callbacks' context before reading what was recorded.
  PageCallbacks().callback_context = main_;
  EXPECT_EQ(Calls(), "");
  EXPECT_EQ(TakeReports(), Reports{});
}

// The first logout finds no callback, the second calls it, and once a non-function is set the
// third calls nothing.
TEST_F(OpenClassTest, LogoutCallsItsCallbackOnlyOnceSet) {
  Run("NaBridge.logout(); NaBridge.setLogoutCallback(function() { calls.push('out'); });"
      "NaBridge.logout(); NaBridge.setLogoutCallback('not a function'); NaBridge.logout();");
  EXPECT_EQ(Calls(), "out");
}

// The first exitClassRoom runs the old callback, which sets the new one; the second runs the new
// one.
TEST_F(OpenClassTest, ACallbackMayReplaceItselfWhileItRuns) {
  Run("NaBridge.setJsCallback(function(e) { calls.push('first ' + e);"
      "  NaBridge.setJsCallback(function(e) { calls.push('second ' + e); }); });"
      "NaBridge.exitClassRoom(); NaBridge.exitClassRoom();");
  EXPECT_EQ(Calls(), "first exitClassRoom second exitClassRoom");
}

// Callbacks run in the context that set them: calls made from the main page record into the
// iframe's `seen`, and the main page's own `calls` stays empty.
TEST_F(OpenClassTest, CallbacksSetInAnIframeRunInTheIframe) {
  CefRefPtr<cef_testing::FakeFrame> inner =
      browser_->AddFrame("inner", "https://school.example/app/inner.html");
  CefRefPtr<CefV8Context> iframe = CreateContext(inner);
  Run("var seen = []; NaBridge.setOpenClassCallback(function(id) { seen.push(id); });"
      "NaBridge.setJsCallback(function(e) { seen.push(e); })",
      iframe);
  Run("NaBridge.switchLine('c2', 0); NaBridge.exitClassRoom();");
  EXPECT_EQ(Run("seen.join()", iframe)->GetStringValue().ToString(), "c2,exitClassRoom");
  EXPECT_EQ(Calls(), "");
  // Once the iframe's context is gone the kept callbacks reach nothing.
  ReleaseContext(inner, iframe);
  Run("NaBridge.switchLine('c3', 0); NaBridge.exitClassRoom();");
  EXPECT_EQ(Calls(), "");
}

TEST_F(NaBridgeTest, ScReportsItsOwnEvent) {
  // Only a call with at least two arguments reports: 'evt' alone reports nothing, a third argument
  // is dropped, and non-string arguments report empty texts.
  Run("NaBridge.sc('evt'); NaBridge.sc('evt', 'detail', 'more'); NaBridge.sc(1, 2)");
  EXPECT_EQ(TakeReports(), (Reports{{"evt", "detail"}, {"", ""}}));
}

// The iframe's handler is the newest. The message's first value false reaches the iframe's handler
// and the core, while the main page's older handler still answers true; the core does not claim
// the message.
TEST_F(NaBridgeTest, EnableNaToZmFollowsOnlyTheNewestHandler) {
  CefRefPtr<CefV8Context> iframe =
      CreateContext(browser_->AddFrame("inner", "https://school.example/app/inner.html"));
  TakeDebugLines();
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("msg_set_cloud_config");
  message->GetArgumentList()->SetBool(0, false);
  message->GetArgumentList()->SetString(1, "{}");
  message->GetArgumentList()->SetBool(2, false);
  EXPECT_FALSE(Deliver(message));
  EXPECT_EQ(Answer("NaBridge.enableNaToZm()", iframe), "boolean:false");
  EXPECT_EQ(Answer("NaBridge.enableNaToZm()"), "boolean:true");
  EXPECT_FALSE(core_->enable_na_to_zm());
  EXPECT_EQ(TakeDebugLines(), Lines{"zcef SetEnableNAToZM 0"});
}

}  // namespace
