/*
 * Tests how the renderer core handles browser messages. Answers are matched by message name and id
 * to the callbacks that requests kept, and are then forgotten. Notifications go to the page
 * callbacks, and bad or unknown messages are ignored. Cloud config and config reload are also
 * covered. ReceiverTest defines record(name) in the main context; it returns a function that
 * appends "name(args)" to `got`, JSON for objects, and Got drains that list.
 */
#include "common/util/config.h"
#include "common/util/process_messages.h"
#include "subprocess/page_callbacks.h"
#include "subprocess/pending_reply_map.h"
#include "subprocess/tests/bridge/bridge_test_fixture.h"

namespace {

using Lines = std::vector<std::string>;
using Reports = std::vector<std::pair<std::string, std::string>>;

class ReceiverTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    Run("var got = []; function record(name) { return function() {"
        "  got.push(name + '(' + Array.prototype.slice.call(arguments).map(function(a) {"
        "    return typeof a == 'object' ? JSON.stringify(a) : String(a); }).join() + ')'); }; }");
  }
  std::string Got(CefRefPtr<CefV8Context> context = nullptr) {
    return Run("var g = got.join(' '); got = []; g", context)->GetStringValue().ToString();
  }
};

TEST_F(ReceiverTest, AnswersReachTheKeptCallbackOnceAndAreForgotten) {
  // clang-format off
  Run("NaBridge.setCookie('a', 'b', 9, record('set'));"              // id 0
      "NaBridge.getCookie(record('get'));"                            // id 1
      "NaBridge.checkUpdate(record('available'));"                     // id 2
      "NaBridge.startUpdate('pkg', record('progress'), record('result'));");  // id 3
  // clang-format on
  TakeMessages();
  struct Step {
    CefRefPtr<CefProcessMessage> message;
    std::string got;
    size_t kept_after;
  };
  // Traced: the second identical set reply and the get reply with id 0 find no entry. Progress
  // reports percent first, e.g. 250 of 1000 gives 25, then the other values. The result entry goes
  // after one answer, while the progress entry stays until a progress with second value 1 is
  // delivered, which leaves 0.
  const Step steps[] = {
      {CreateSetCookieReply(0), "set()", 4},
      {CreateSetCookieReply(0), "", 4},
      {CreateGetCookieReply(0, {{"x", "y"}}), "", 4},  // wrong id
      {CreateGetCookieReply(1, {{"uid", "7"}, {"token", "t=1"}}),
       R"(get({"token":"t=1","uid":"7"}))", 3},
      {CreateUpdateAvailableReply(2, R"({"v":"2.0"})"), R"(available({"v":"2.0"}))", 2},
      {CreateUpdateDownloadProgressReply(3, 0, 1000, 250, 17), "progress(25,17,1000,250)", 2},
      {CreateUpdateDownloadProgressReply(3, 0, 1000, 500, 18), "progress(50,18,1000,500)", 2},
      {CreateUpdateDownloadResultReply(3, R"({"success": 0})"), R"(result({"success": 0}))", 1},
      {CreateUpdateDownloadProgressReply(3, 1, 1000, 1000, 19), "progress(100,19,1000,1000)", 0},
      {CreateUpdateDownloadProgressReply(3, 1, 1000, 1000, 19), "", 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.message->GetName().ToString() + " " + step.got);
    EXPECT_FALSE(Deliver(step.message));
    EXPECT_EQ(Got(), step.got);
    EXPECT_EQ(PendingReplies().size(), step.kept_after);
  }
  // Answers never send anything back.
  EXPECT_EQ(TakeMessages(), Lines{});
}

TEST_F(ReceiverTest, ASuccessfulDownloadAsksForTheInstall) {
  struct Case {
    const char* result;
    bool installs;
  };
  // Only a JSON object whose "success" is the integer 1 asks for the install; 1.0, true, "1", 2,
  // an array, a trailing comma, non-JSON and empty text do not.
  const Case cases[] = {
      {R"({"success": 1})", true},    {R"({"success": 1, "path": "/p"})", true},
      {R"({"success": 1.0})", false}, {R"({"success": true})", false},
      {R"({"success": "1"})", false}, {R"({"success": 2})", false},
      {R"([{"success": 1}])", false}, {"not json", false},
      {R"({"success": 1,})", false},  {"", false},
  };
  int next_id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    // No page waits for this result: the rule holds all the same.
    EXPECT_FALSE(Deliver(CreateUpdateDownloadResultReply(77, c.result)));
    EXPECT_EQ(TakeMessages(),
              c.installs ? Lines{"msg_update_install [" + std::to_string(next_id) + "]"} : Lines{});
    if (c.installs) ++next_id;
  }
  // Each install took an id of the process counter.
  Run("NaBridge.clearCookie()");
  EXPECT_EQ(TakeMessages(), Lines{"msg_clear_cookie [" + std::to_string(next_id) + "]"});
}

TEST_F(ReceiverTest, ACallbackRunsInTheContextOfThePagesCall) {
  CefRefPtr<cef_testing::FakeFrame> inner =
      browser_->AddFrame("inner", "https://school.example/app/inner.html");
  CefRefPtr<CefV8Context> iframe = CreateContext(inner);
  // The iframe's request is id 0 and the main page's is id 1; the answers arrive in the other
  // order and each runs in its own page.
  Run("var got = []; NaBridge.getCookie(function(c) { got.push('iframe ' + JSON.stringify(c)); })",
      iframe);
  Run("NaBridge.getCookie(record('main'))");
  EXPECT_FALSE(Deliver(CreateGetCookieReply(1, {})));
  EXPECT_FALSE(Deliver(CreateGetCookieReply(0, {{"k", "v"}})));
  EXPECT_EQ(Got(), "main({})");
  EXPECT_EQ(Got(iframe), R"(iframe {"k":"v"})");
}

// Ids 0 and 1 come from the iframe (the download keeping two entries) and 2 from the main page, 4
// entries in all; the release leaves only the main page's.
TEST_F(ReceiverTest, ReleasingAContextForgetsOnlyItsEntries) {
  CefRefPtr<cef_testing::FakeFrame> inner =
      browser_->AddFrame("inner", "https://school.example/app/inner.html");
  CefRefPtr<CefV8Context> iframe = CreateContext(inner);
  Run("NaBridge.getCookie(function() {}); NaBridge.startUpdate('u', function() {}, function() {})",
      iframe);  // ids 0, 1
  Run("NaBridge.getCookie(record('main'))");  // id 2
  EXPECT_EQ(PendingReplies().size(), 4u);
  ReleaseContext(inner, iframe);
  EXPECT_EQ(PendingReplies().size(), 1u);
  EXPECT_FALSE(Deliver(CreateUpdateDownloadProgressReply(1, 1, 0, 0, 0)));
  EXPECT_FALSE(Deliver(CreateGetCookieReply(2, {})));
  EXPECT_EQ(Got(), "main({})");
  EXPECT_TRUE(PendingReplies().empty());
}

TEST_F(ReceiverTest, ACallbacksBooleanAnswerIsTheHandledResult) {
  // Only a callback that returns the boolean true makes Deliver answer true; 1, a throw and false
  // all give false, and every entry is forgotten.
  Run("NaBridge.setCookie('a', 'b', 0, function() { return true; });"
      "NaBridge.setCookie('a', 'b', 0, function() { return 1; });"
      "NaBridge.setCookie('a', 'b', 0, function() { throw new Error('page fault'); });"
      "NaBridge.setCookie('a', 'b', 0, function() { return false; });");
  EXPECT_TRUE(Deliver(CreateSetCookieReply(0)));
  EXPECT_FALSE(Deliver(CreateSetCookieReply(1)));
  EXPECT_FALSE(Deliver(CreateSetCookieReply(2)));
  EXPECT_FALSE(Deliver(CreateSetCookieReply(3)));
  EXPECT_TRUE(PendingReplies().empty());
}

TEST_F(ReceiverTest, ACallbackMayStartANewRequestFromItsAnswer) {
  Run("NaBridge.getCookie(function() { got.push('first'); NaBridge.getCookie(record('second')); "
      "})");
  // The first entry is gone and the callback's new request is kept as id 1.
  EXPECT_FALSE(Deliver(CreateGetCookieReply(0, {})));
  EXPECT_EQ(PendingReplies().size(), 1u);
  EXPECT_FALSE(Deliver(CreateGetCookieReply(1, {})));
  EXPECT_EQ(Got(), "first second({})");
}

TEST_F(ReceiverTest, NotificationsReachTheKeptPageCallbacks) {
  // Before any page callback is kept nothing happens.
  EXPECT_FALSE(Deliver(CreateShowErrPageMessage("https://school.example/down")));
  EXPECT_FALSE(Deliver(CreatePopUpUrlMessage("https://pop.example/")));
  EXPECT_FALSE(Deliver(CreateOpenClassMessage("c9", 8)));
  // With no page callbacks kept, openClass still reports its steps, but no script runs.
  EXPECT_EQ(TakeReports(), (Reports{{"bridge_onMsgOpenClass", "c9"},
                                    {"bridge_getStringFromCefValue_string", "c9"},
                                    {"bridge_callOpenClass", "c9"}}));
  Run("NaBridge.setOpenClassCallback(record('open')); NaBridge.setJsCallback(record('page'));");
  EXPECT_FALSE(Deliver(CreateShowErrPageMessage("https://school.example/down")));
  // The error page needs its own net-error callback; the page callback alone does not receive it.
  EXPECT_EQ(Got(), "");  // no network-error callback yet
  Run("NaBridge.setNetErrorCallback(record('neterr'))");
  EXPECT_FALSE(Deliver(CreateShowErrPageMessage("https://school.example/down")));
  EXPECT_FALSE(Deliver(CreatePopUpUrlMessage("https://pop.example/")));
  EXPECT_FALSE(Deliver(CreateOpenClassMessage("c9", 8)));
  // The popup reaches the page callback as the event "openPopupUrl", and openClass passes the id
  // and the number.
  EXPECT_EQ(Got(),
            "neterr(https://school.example/down) page(openPopupUrl,https://pop.example/) "
            "open(c9,8)");
}

// Each name is sent bare and with mistyped values (the string "0" and 1.5). The bare get answer
// reads id 0 and reaches the only entry under that name, so the mistyped one finds it gone. Texts
// read as "" when missing, and 1.5 reads as 0. Names differing in case or spacing are ignored.
TEST_F(ReceiverTest, MissingOrMistypedFieldsReadAsEmpty) {
  Run("NaBridge.setOpenClassCallback(record('open')); NaBridge.setJsCallback(record('page'));"
      "NaBridge.setNetErrorCallback(record('neterr')); NaBridge.getCookie(record('get'));"
      "NaBridge.startUpdate('u', record('progress'), record('result'));");  // ids 0, 1
  TakeMessages();
  const char* names[] = {"msg_set_cookie",
                         "msg_get_cookie",
                         "msg_update_available",
                         "msg_update_download_progress",
                         "msg_update_download_result",
                         "msg_showErrPage",
                         "msg_popUpUrl",
                         "msg_openClass",
                         "msg_reload_config",
                         "MSG_SET_COOKIE",
                         "msg_get_cookie ",
                         ""};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Deliver(CefProcessMessage::Create(name)));
    CefRefPtr<CefProcessMessage> mistyped = CefProcessMessage::Create(name);
    mistyped->GetArgumentList()->SetString(0, "0");
    mistyped->GetArgumentList()->SetDouble(1, 1.5);
    EXPECT_FALSE(Deliver(mistyped));
  }
  // An empty id reads as 0: the cookie answer reaches request 0 with an
  // object that has no cookies.
  EXPECT_EQ(Got(),
            "get({}) neterr() neterr(0) page(openPopupUrl,) page(openPopupUrl,0) open(,0) "
            "open(0,0)");
  CefRefPtr<CefProcessMessage> odd = CreateGetCookieReply(5, {});
  odd->GetArgumentList()->SetString(1, "not a dictionary");
  EXPECT_FALSE(Deliver(odd));
  // A null message is not claimed either.
  EXPECT_FALSE(Deliver(nullptr));
  EXPECT_EQ(TakeMessages(), Lines{});
}

TEST_F(ReceiverTest, CloudConfigBeforeAnyContextWaitsForTheNextOne) {
  // A fresh core started with NA-to-ZM off and no cloud config has no context yet, so the config's
  // key waits for the next context.
  core_ = std::make_unique<client::RendererCore>();
  StartRenderer(false, "");
  EXPECT_EQ(TakeReports(), Reports{});
  EXPECT_FALSE(Deliver(CreateSetCloudConfigMessage(true, R"({"k": "v",})", true)));
  EXPECT_TRUE(core_->enable_na_to_zm());
  EXPECT_EQ(core_->cloud_config(), R"({"k": "v",})");
  CefRefPtr<CefV8Context> next = CreateContext(browser_->main_frame());
  EXPECT_EQ(Answer("NaBridge.enableNaToZm()", next), "boolean:true");
  EXPECT_EQ(core_->current_handler()->cloud_config(), R"({"k": "v",})");
  // A trailing comma is fine (its key goes to the media library, which these
  // tests do not install); other texts are reported, at every new context.
  EXPECT_EQ(TakeReports(), (Reports{{"bridge_veltraxdll_load_fail", "type = 1v1 err= 2"},
                                    {"bridge_OnContextCreated", kMainUrl}}));
  EXPECT_FALSE(Deliver(CreateSetCloudConfigMessage(true, "[1]", true)));
  // "[1]" is not an object: its parse failure is reported twice before the new context's own
  // report.
  CreateContext(browser_->main_frame());
  EXPECT_EQ(TakeReports(), (Reports{{"parse_cloud_config_fail", "[1]"},
                                    {"parse_cloud_config_fail", "[1]"},
                                    {"bridge_OnContextCreated", kMainUrl}}));
}

TEST_F(ReceiverTest, ReloadConfigReadsTheFileAgain) {
  // The config file sits in the overridden exe folder, so the reload message reads this new
  // version.
  WriteFile(temp_dir_ + "/config.json", R"({"version": "9.9.9.9"})");
  EXPECT_FALSE(Deliver(CefProcessMessage::Create("msg_reload_config")));
  EXPECT_EQ(Config::GetVersion(), "9.9.9.9");
  EXPECT_EQ(TakeReports(), (Reports{{"bridge_onMsgReloadConfig", ""}}));
}

}  // namespace
