#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cef/testing/fake_browser.h"
#include "common/browser/simple_handler.h"
#include "common/browser/tests/update/update_test_env.h"
#include "common/browser/update_handlers.h"
#include "common/util/cloud_config.h"
#include "common/util/process_messages.h"
#include "include/cef_parser.h"
#include "testing/support/loopback_http_server.h"

namespace {

using cef_testing::FakeBrowser;
using testing_support::ScopedEnv;
using update_test::UpdateRoadTest;

// "name [arguments as JSON]" of each message a browser sent.
std::vector<std::string> Sent(const CefRefPtr<FakeBrowser>& browser) {
  std::vector<std::string> lines;
  for (const FakeBrowser::SentMessage& sent : browser->sent_messages()) {
    CefRefPtr<CefValue> args = CefValue::Create();
    args->SetList(sent.message->GetArgumentList()->Copy());
    lines.push_back(sent.message->GetName().ToString() + " " +
                    CefWriteJSON(args, JSON_WRITER_DEFAULT).ToString());
  }
  return lines;
}

CefRefPtr<CefProcessMessage> Named(const std::string& name) {
  return CefProcessMessage::Create(name);
}

class UpdateHandlersTest : public UpdateRoadTest {
 protected:
  void SetUp() override {
    UpdateRoadTest::SetUp();
    // The check gate is a process-wide global, so without this reset only the first test of the
    // run would get its check through.
    ResetUpdateCheckDoneForTesting();
    handler_ = new SimpleHandler(nullptr);
    first_ = new FakeBrowser(4);
    second_ = new FakeBrowser(5);
    // Registers both browsers with the handler; replies are looked up by browser identifier among
    // these.
    handler_->OnAfterCreated(first_.get());
    handler_->OnAfterCreated(second_.get());
  }
  void TearDown() override {
    ResetUpdateCheckDoneForTesting();
    UpdateRoadTest::TearDown();
  }

  bool Receive(const CefRefPtr<FakeBrowser>& from, CefRefPtr<CefProcessMessage> message) {
    // Returns whether the hub counted the message as handled.
    return handler_->OnProcessMessageReceived(from.get(), PID_RENDERER, message);
  }
  // Downloads through the hub from the first browser until its result.
  void DownloadToTheEnd(int request_id) {
    // Waits for the result because the progress replies arrive before it.
    ASSERT_TRUE(Receive(first_, CreateUpdateDownloadRequest(request_id, "http://pkg.test/p.zip")));
    ASSERT_TRUE(PumpUntil([&] {
      const auto names = first_->sent_message_names();
      return !names.empty() && names.back() == "msg_update_download_result";
    }));
  }

  CefRefPtr<SimpleHandler> handler_;
  CefRefPtr<FakeBrowser> first_;
  CefRefPtr<FakeBrowser> second_;
};

TEST_F(UpdateHandlersTest, OnlyTheFirstCheckOfTheProcessIsAnsweredToItsBrowser) {
  EXPECT_TRUE(Receive(first_, CreateUpdateCheckRequest(7)));
  ASSERT_TRUE(PumpUntil([&] { return !first_->sent_messages().empty(); }));
  const std::vector<std::string> sent = Sent(first_);
  ASSERT_EQ(sent.size(), 1u);
  // rfind at position 0 only matches at the start, so this is a prefix test. The reply must carry
  // id 7 and a URL built from the sandbox's UpdateHost, the check path and the fixed machine id as
  // uid.
  EXPECT_EQ(sent[0].rfind("msg_update_available [7,\"{\\\"url\\\":\\\"http://updates.test/api/app/"
                          "version/getNewVersion?uid=0a-1b-2c-3d-4e-5f&",
                          0),
            0u)
      << sent[0];
  EXPECT_TRUE(debug_.Contains("zcef cef SimpleHandler::OnProcessMessageReceived len=1"));
  EXPECT_TRUE(
      debug_.Contains("zcef cef SimpleHandler::OnProcessMessageReceived MSG_UPDATE_CHECK 7"));

  // Even after a reset that would let the update client send again, a later
  // check of this process goes nowhere, whichever browser asks.
  UpdateClient::GetInstance().Cancel();
  // The gate is already closed, so this check from the second browser and the bare one below are
  // dropped. The bare one logs len=0 and takes request id 0.
  EXPECT_TRUE(Receive(second_, CreateUpdateCheckRequest(8)));
  EXPECT_TRUE(Receive(first_, Named("msg_update_check")));
  EXPECT_TRUE(debug_.Contains("zcef cef SimpleHandler::OnProcessMessageReceived len=0"));
  // Cancel left the flags at kReset; a check that reached CheckForUpdates would have added
  // kCheckSent.
  EXPECT_EQ(UpdateClient::GetInstance().flags(), UpdateClient::kReset);
  first_->ClearSentMessages();
  // The download is not gated like the check, so its replies reach the asking first browser and
  // none go to the second.
  DownloadToTheEnd(9);
  EXPECT_TRUE(second_->sent_messages().empty());
  EXPECT_EQ(first_->sent_message_names(), (std::vector<std::string>{"msg_update_download_progress",
                                                                    "msg_update_download_progress",
                                                                    "msg_update_download_result"}));
}

TEST_F(UpdateHandlersTest, DownloadRepliesGoToTheAskingBrowserWithItsId) {
  DownloadToTheEnd(3);
  // [id, last, percentage, speed, total, now], then [id, result].
  EXPECT_EQ(Sent(first_),
            (std::vector<std::string>{"msg_update_download_progress [3,0,50,7,100,50]",
                                      "msg_update_download_progress [3,1,100,0,100,100]",
                                      "msg_update_download_result [3,\"{\\\"success\\\":1}\"]"}));
  // Replies follow the browser identifier bound at the request, so the second browser gets
  // nothing.
  EXPECT_TRUE(second_->sent_messages().empty());
}

TEST_F(UpdateHandlersTest, DownloadWithoutAUrlIsRefused) {
  CefRefPtr<CefProcessMessage> only_id = Named("msg_update_download");
  only_id->GetArgumentList()->SetInt(0, 3);
  // The refused download still counts as handled.
  EXPECT_TRUE(Receive(first_, only_id));
  // The flags staying kReset shows no download was started.
  EXPECT_EQ(UpdateClient::GetInstance().flags(), UpdateClient::kReset);
}

TEST_F(UpdateHandlersTest, RepliesForAClosedBrowserAreDropped) {
  EXPECT_TRUE(Receive(first_, CreateUpdateCheckRequest(7)));
  // Closing happens before the answer comes back.
  handler_->OnBeforeClose(first_.get());
  ASSERT_TRUE(PumpUntil([&] {
    // This log line is written when the check result is turned into a reply, so once it appears
    // the reply has been attempted.
    return debug_.Contains("zcef cef SimpleHandler::OnProcessMessageReceived MSG_UPDATE_CHECK 7");
  }));
  // The reply went to a closed browser and was dropped.
  EXPECT_TRUE(first_->sent_messages().empty());
  EXPECT_TRUE(second_->sent_messages().empty());
}

TEST_F(UpdateHandlersTest, InstallAndExitAreHandledWithoutAnswer) {
  DownloadToTheEnd(3);
  first_->ClearSentMessages();
  // This updater answers the install with an error text, not with the quit
  // that would end this test program.
  ScopedEnv scenario("ZUMOVA_UPDATER_STANDIN", "error");
  EXPECT_TRUE(Receive(first_, CreateUpdateInstallRequest(4)));
  // A result was seen after the download, so the install was sent and the client reset.
  EXPECT_EQ(UpdateClient::GetInstance().flags(), UpdateClient::kReset);
  // The updater's error text arrives through the error notification, which only logs it.
  EXPECT_TRUE(PumpUntil([&] { return debug_.Contains("zcef ZUMOVA error: updater failed"); }));

  EXPECT_TRUE(Receive(first_, CreateUpdateExitRequest(5)));
  // Cancel reports an empty detail, and the reporter joins event and detail with a blank, hence
  // the trailing space.
  EXPECT_EQ(reports_, std::vector<std::string>{"update_cancel "});
  EXPECT_TRUE(first_->sent_messages().empty());
}

// Entering a class cancels a running update unless the cloud configuration
// allows updates in class.
class EnterClassTest : public UpdateHandlersTest {
 protected:
  // The route and server must be up before the base SetUp, because that SetUp calls ConfigJson,
  // which reads the server's URL.
  void SetUp() override {
    CloudConfig::GetInstance().ResetForTesting();
    CloudConfig::GetInstance().SetAnalyticsSwitchForTesting([](bool) {});
    server_.server().Get("/api/public/cloud/config/prefix",
                         [this](const httplib::Request&, httplib::Response& res) {
                           // Reads reply_ at request time, so LoadSwitch can change the answer
                           // between cases.
                           res.set_content(reply_, "application/json");
                         });
    server_.Start();
    UpdateHandlersTest::SetUp();
  }
  void TearDown() override {
    UpdateHandlersTest::TearDown();
    CloudConfig::GetInstance().ResetForTesting();
    CloudConfig::GetInstance().SetAnalyticsSwitchForTesting(nullptr);
  }
  // Points UpdateHost at the loopback server, so the cloud configuration fetch is answered by the
  // route above.
  std::string ConfigJson() const override {
    return R"({"version": "1.2.3", "app": "updtest)" + std::to_string(getpid()) +
           R"(", "UpdateHost": ")" + server_.Url("") + "\"}";
  }
  // Loads "student_common" with the hot-update-in-class switch.
  void LoadSwitch(bool hot_update_in_class) {
    // The "data" field is itself a JSON text whose switch is a string; for true it reads
    // {"enable_hot_update_in_class": "true"}.
    reply_ =
        std::string(R"({"code": 0, "message": "", "data": "{\"enable_hot_update_in_class\": \")") +
        (hot_update_in_class ? "true" : "false") + "\\\"}\"}";
    bool done = false;
    CloudConfig::GetInstance().Fetch("student_common", [&done](bool) { done = true; });
    ASSERT_TRUE(PumpUntil([&] { return done; }));
    ASSERT_EQ(CloudConfig::GetInstance().IsHotUpdateInClassEnabled(), hot_update_in_class);
  }

  testing_support::LoopbackHttpServer server_;
  std::string reply_;
};

TEST_F(EnterClassTest, CancelsWhileHotUpdateInClassIsOff) {
  struct Case {
    const char* name;
    bool load;
    bool hot_update_in_class;
    bool cancels;
  };
  const Case cases[] = {
      {"no cloud configuration yet", false, false, true},
      {"switch off", true, false, true},
      {"switch on", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without a cloud configuration; the first case never loads one.
    CloudConfig::GetInstance().ResetForTesting();
    if (c.load) LoadSwitch(c.hot_update_in_class);
    UpdateClient::GetInstance().ResetCallbacks();
    // A sent check leaves flags at kReset | kCheckSent, standing for a running update that a
    // cancel would reset.
    UpdateClient::GetInstance().CheckForUpdates([](const std::string&) {});
    reports_.clear();
    // The enter-class message is reported but not counted as handled by the hub.
    EXPECT_FALSE(Receive(first_, CreateOnEnterClassMessage("c1")));
    std::vector<std::string> expected{"app_onMsgOnEnterClass c1"};
    if (c.cancels) expected.push_back("update_cancel ");
    EXPECT_EQ(reports_, expected);
    EXPECT_EQ(UpdateClient::GetInstance().flags(),
              c.cancels ? UpdateClient::kReset : UpdateClient::kReset | UpdateClient::kCheckSent);
  }
}

}  // namespace
