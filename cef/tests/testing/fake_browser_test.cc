/*
 * Checks that FakeBrowser records traffic instead of delivering it. A process message is recorded
 * as it was when sent, even if sent from another thread. Frames log loaded URLs and scripts, and
 * stop taking scripts after Invalidate. The host logs zoom, focus and close requests. A
 * renderer-side browser has no host, and a frame loses its browser once the browser is released.
 */
#include "cef/testing/fake_browser.h"

#include <gtest/gtest.h>

#include <thread>

using cef_testing::FakeBrowser;

TEST(FakeBrowser, RecordsMessagesAsTheyWereWhenSent) {
  CefRefPtr<FakeBrowser> browser = new FakeBrowser(7);
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("msg_get_cookie");
  message->GetArgumentList()->SetInt(0, 3);
  EXPECT_TRUE(browser->SendProcessMessage(PID_RENDERER, message));
  // The argument is changed after the send, yet the record must still show 3. So the record holds
  // a copy of the message as it was sent.
  message->GetArgumentList()->SetInt(0, 99);  // not what was sent

  // Replies may leave from another thread.
  std::thread other([&] {
    // This send comes from another thread; the join below orders its record before the read.
    browser->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("msg_set_cookie"));
  });
  other.join();

  auto sent = browser->sent_messages();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].target, PID_RENDERER);
  EXPECT_EQ(sent[0].message->GetArgumentList()->GetInt(0), 3);
  EXPECT_EQ(browser->sent_message_names(),
            (std::vector<std::string>{"msg_get_cookie", "msg_set_cookie"}));

  browser->set_send_result(false);
  // After set_send_result(false), every send reports failure.
  EXPECT_FALSE(browser->SendProcessMessage(PID_BROWSER, message));
  // A null message fails as well.
  EXPECT_FALSE(browser->SendProcessMessage(PID_BROWSER, nullptr));
}

TEST(FakeBrowser, FramesRecordLoadsAndScriptsAndKnowTheirPlace) {
  CefRefPtr<FakeBrowser> browser =
      new FakeBrowser(2, FakeBrowser::Side::kBrowserProcess, "https://school.example/");
  CefRefPtr<CefFrame> main = browser->GetMainFrame();
  EXPECT_TRUE(main->IsMain());
  EXPECT_EQ(main->GetURL(), CefString("https://school.example/"));
  EXPECT_TRUE(main->GetBrowser()->IsSame(browser.get()));

  auto inner = browser->AddFrame("courseware", "https://dcw.example/dcw/app/container");
  EXPECT_FALSE(inner->IsMain());
  // Frames added with AddFrame take the main frame as their parent.
  EXPECT_EQ(inner->GetParent(), main);
  EXPECT_EQ(browser->GetFrame("courseware"), CefRefPtr<CefFrame>(inner.get()));
  EXPECT_EQ(browser->GetFrame("none"), nullptr);
  EXPECT_NE(inner->GetIdentifier(), main->GetIdentifier());

  main->LoadURL("chrome://ppapiflashcrash/");
  inner->ExecuteJavaScript("ready()", "", 0);
  inner->Invalidate();
  // After Invalidate the frame drops later scripts, so only ready() is recorded.
  inner->ExecuteJavaScript("dropped()", "", 0);
  EXPECT_EQ(browser->main_frame()->loaded_urls(),
            std::vector<std::string>{"chrome://ppapiflashcrash/"});
  auto scripts = inner->executed_scripts();
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0].code, "ready()");

  // A frame kept past its browser no longer reaches it.
  browser = nullptr;
  // Dropping the test's pointer frees the browser, and the frame's GetBrowser then returns null.
  EXPECT_EQ(inner->GetBrowser(), nullptr);
}

TEST(FakeBrowserHost, RecordsWindowRequests) {
  CefRefPtr<FakeBrowser> browser = new FakeBrowser(1);
  CefRefPtr<CefBrowserHost> host = browser->GetHost();
  ASSERT_NE(host, nullptr);
  EXPECT_TRUE(host->GetBrowser()->IsSame(browser.get()));
  host->SetZoomLevel(-0.357);
  host->CloseBrowser(true);
  host->SetFocus(true);
  // GetZoomLevel returns the last level set.
  EXPECT_DOUBLE_EQ(host->GetZoomLevel(), -0.357);
  EXPECT_EQ(browser->host()->zoom_requests(), std::vector<double>{-0.357});
  EXPECT_EQ(browser->host()->focus_requests(), std::vector<bool>{true});
  EXPECT_EQ(browser->host()->close_requests(), std::vector<bool>{true});

  CefRefPtr<FakeBrowser> renderer_side = new FakeBrowser(1, FakeBrowser::Side::kRendererProcess);
  // A browser built for the renderer side has no host.
  EXPECT_EQ(renderer_side->GetHost(), nullptr);
}
