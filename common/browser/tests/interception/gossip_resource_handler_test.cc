/*
 * Drives GossipResourceHandler through whole interceptions on the UI thread against a loopback
 * HTTP service. Each test registers routes and starts the service. It then calls Intercept, which
 * hands a request and a counting PageCallback to the handler and pumps until the page is released.
 * Answers are read as the engine would: GetResponseHeaders first, then ReadResponse until it
 * returns false. FakeBrowser records renderer messages and DebugLogCapture records debug lines, so
 * tests check what the page got, what was sent and what was logged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cef/testing/fake_browser.h"
#include "cef/testing/ui_thread_test.h"
#include "common/browser/gossip_resource_handler.h"
#include "common/browser/simple_handler.h"
#include "common/browser/tests/browser_test_env.h"
#include "include/wrapper/cef_closure_task.h"
#include "testing/support/debug_log_capture.h"
#include "testing/support/loopback_http_server.h"
#include "testing/support/refusing_port.h"

namespace {

using cef_testing::FakeBrowser;
using cef_testing::UiThreadTest;

// The page's side of the intercepted request.
class PageCallback : public CefCallback {
 public:
  // Counts rather than flags, so a page released twice would show as 2 in the exact-count checks.
  void Continue() override { ++continued; }
  void Cancel() override { ++cancelled; }
  std::atomic<int> continued{0};
  std::atomic<int> cancelled{0};
  IMPLEMENT_REFCOUNTING(PageCallback);
};

class GossipTest : public UiThreadTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(UiThreadTest::SetUp());
    // The browser is reported through OnAfterCreated on handler_, the same handler every
    // GossipResourceHandler here is built on. Messages those handlers send are then read back from
    // browser_->sent_messages().
    handler_ = new SimpleHandler(nullptr);
    browser_ = new FakeBrowser(2);
    handler_->OnAfterCreated(browser_.get());
  }

  // Runs one interception of `url` until the page's request is released.
  CefRefPtr<GossipResourceHandler> Intercept(const std::string& url, CefRefPtr<PageCallback> page,
                                             int id) {
    CefRefPtr<GossipResourceHandler> gossip = new GossipResourceHandler(handler_, id);
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL(url);
    request->SetMethod("GET");
    // The handler accepts the request and releases the page later through the callback, which is
    // why the pump waits on the counters.
    EXPECT_TRUE(gossip->ProcessRequest(request, page.get()));
    PumpUntil([&] { return page->continued + page->cancelled > 0; });
    // Let posted UI work (the class-start message) run.
    bool drained = false;
    // UI tasks run in posting order, so once this marker has run, any message posted before the
    // page was released has been delivered too.
    CefPostTask(TID_UI, [&drained] { drained = true; });
    PumpUntil([&] { return drained; });
    return gossip;
  }

  // Reads the whole body as the engine would, `chunk` bytes at a time.
  static std::string ReadAll(CefRefPtr<GossipResourceHandler> gossip, int chunk) {
    std::string out;
    std::vector<char> buffer(chunk);
    int read = 0;
    // Each true return appends read bytes. The final false must leave read at 0, which the check
    // below enforces. With chunk smaller than the body, this loop takes several rounds.
    while (gossip->ReadResponse(buffer.data(), chunk, read, nullptr))
      out.append(buffer.data(), read);
    EXPECT_EQ(read, 0);
    return out;
  }

  // The class-events service; each test adds its routes, then starts it.
  testing_support::LoopbackHttpServer service_;
  CefRefPtr<SimpleHandler> handler_;
  CefRefPtr<FakeBrowser> browser_;
  testing_support::DebugLogCapture debug_;
};

// Code 8 with classId "123" starts a class. The page is cancelled and one msg_openClass goes to
// the renderer carrying the id, then the code. The response left for the page has length 0 and no
// body. The debug line ends with the interception id, here 1.
TEST_F(GossipTest, ClassStartOpensTheClassAndCancelsThePage) {
  service_.server().Get("/events", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"classSupplierCode": 8, "classId": "123"})", "application/json");
  });
  service_.Start();
  CefRefPtr<PageCallback> page = new PageCallback;
  CefRefPtr<GossipResourceHandler> gossip = Intercept(service_.Url("/events"), page, 1);
  EXPECT_EQ(page->cancelled, 1);
  EXPECT_EQ(page->continued, 0);

  std::vector<FakeBrowser::SentMessage> sent = browser_->sent_messages();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, PID_RENDERER);
  EXPECT_EQ(sent[0].message->GetName().ToString(), "msg_openClass");
  EXPECT_EQ(sent[0].message->GetArgumentList()->GetString(0).ToString(), "123");
  EXPECT_EQ(sent[0].message->GetArgumentList()->GetInt(1), 8);

  CefRefPtr<CefResponse> response = CefResponse::Create();
  int64_t length = -1;
  CefString redirect;
  gossip->GetResponseHeaders(response, length, redirect);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(ReadAll(gossip, 64), "");
  EXPECT_TRUE(debug_.Contains("zcef gossip OnRequestComplete parse suc 1"));
}

TEST_F(GossipTest, OtherAnswersReachThePageByteForByte) {
  std::string big = R"({"classSupplierCode": 3, "events": [)";
  // Entries are 8 to 11 bytes (i from 0 to 1999). Together with the wrapping text that is about
  // 20,900 bytes, so ReadAll with 1000-byte chunks needs about 21 reads.
  for (int i = 0; i < 2000; ++i) big += "{\"n\":" + std::to_string(i) + "},";
  big += "{}]}";
  service_.server().Get("/three", [&big](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Trace", "t-1");
    res.set_content(big, "application/json");
  });
  service_.server().Get("/denied", [](const httplib::Request&, httplib::Response& res) {
    res.status = 401;
    res.set_content(R"({"message": "login first"})", "application/json");
  });
  service_.server().Get("/html", [](const httplib::Request&, httplib::Response& res) {
    res.status = 200;
    res.set_content("<html>busy</html>", "text/html");
  });
  service_.Start();
  struct Case {
    std::string path;
    int status;
    std::string mime;
    std::string body;
  };
  // A code of 3, a 401 status and an HTML body all pass through. The page continues and gets the
  // service's own status, MIME type, length, body and, for /three, its extra header.
  const Case cases[] = {{"/three", 200, "application/json", big},
                        {"/denied", 401, "application/json", R"({"message": "login first"})"},
                        {"/html", 200, "text/html", "<html>busy</html>"}};
  int id = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CefRefPtr<PageCallback> page = new PageCallback;
    // ++id numbers these interceptions 11, 12 and 13.
    CefRefPtr<GossipResourceHandler> gossip = Intercept(service_.Url(c.path), page, ++id);
    EXPECT_EQ(page->continued, 1);
    EXPECT_EQ(page->cancelled, 0);
    CefRefPtr<CefResponse> response = CefResponse::Create();
    int64_t length = -1;
    CefString redirect;
    gossip->GetResponseHeaders(response, length, redirect);
    EXPECT_EQ(response->GetStatus(), c.status);
    EXPECT_EQ(response->GetMimeType().ToString(), c.mime);
    EXPECT_EQ(length, static_cast<int64_t>(c.body.size()));
    EXPECT_EQ(ReadAll(gossip, 1000), c.body);  // several reads for the large one
    if (c.path == "/three") {
      EXPECT_EQ(response->GetHeader("X-Trace").ToString(), "t-1");
    }
  }
  // None of these answers may open a class.
  EXPECT_TRUE(browser_->sent_messages().empty());
}

TEST_F(GossipTest, AnswersOverTheLimitFailThePageAndStopTheDownload) {
  // kLimit passes and kLimit + 1 fails, so an answer of exactly the limit is accepted.
  constexpr size_t kLimit = kMaxClassEventAnswerBytes;
  constexpr size_t kHuge = 600u * 1024 * 1024;
  // Bytes the service managed to write. It is reset per case, so after the loop it holds only the
  // 600 MiB case.
  std::atomic<size_t> sent{0};
  // Made as it is sent: the service holds none of it.
  service_.server().Get("/size", [&sent](const httplib::Request& req, httplib::Response& res) {
    const size_t size = std::stoull(req.get_param_value("n"));
    res.set_content_provider(size, "text/plain",
                             [&sent](size_t, size_t length, httplib::DataSink& sink) {
                               // Pieces are at most 64 KiB. When sink.write fails, the provider
                               // returns false and stops producing, so sent only grows while the
                               // other side keeps taking data.
                               const std::string piece(std::min<size_t>(length, 64 * 1024), 'x');
                               if (!sink.write(piece.data(), piece.size())) return false;
                               sent += piece.size();
                               return true;
                             });
  });
  service_.Start();
  struct Case {
    size_t size;
    bool passes;
  };
  int id = 40;
  // Ids 41, 42 and 43 go to the at-limit, one-over and huge cases, which is why the log check
  // names 43.
  for (const Case& c : {Case{kLimit, true}, Case{kLimit + 1, false}, Case{kHuge, false}}) {
    SCOPED_TRACE(c.size);
    sent = 0;
    CefRefPtr<PageCallback> page = new PageCallback;
    CefRefPtr<GossipResourceHandler> gossip =
        Intercept(service_.Url("/size?n=" + std::to_string(c.size)), page, ++id);
    EXPECT_EQ(page->continued, c.passes ? 1 : 0);
    EXPECT_EQ(page->cancelled, c.passes ? 0 : 1);
    CefRefPtr<CefResponse> response = CefResponse::Create();
    int64_t length = -1;
    CefString redirect;
    gossip->GetResponseHeaders(response, length, redirect);
    // A failed answer reaches the page with length 0 and no body, not as a cut-off prefix.
    EXPECT_EQ(length, c.passes ? static_cast<int64_t>(c.size) : 0);
    EXPECT_EQ(ReadAll(gossip, 1 << 20).size(), c.passes ? c.size : 0u);
  }
  // The download stopped near the limit, not at the end of the answer.
  EXPECT_LT(sent.load(), 64u * 1024 * 1024);
  EXPECT_TRUE(browser_->sent_messages().empty());
  EXPECT_TRUE(debug_.Contains("zcef gossip answer too large 43"));
}

TEST_F(GossipTest, TransportErrorCompletesThePageRequest) {
  // RefusingPort gives an origin that refuses connections, so no HTTP status ever arrives.
  testing_support::RefusingPort dead;
  const std::string dead_url = dead.Origin() + "/events";
  CefRefPtr<PageCallback> page = new PageCallback;
  CefRefPtr<GossipResourceHandler> gossip = Intercept(dead_url, page, 30);
  // No HTTP answer: the page's request fails as its own load would have.
  EXPECT_EQ(page->cancelled, 1);
  EXPECT_EQ(page->continued, 0);
  EXPECT_TRUE(browser_->sent_messages().empty());
  EXPECT_EQ(ReadAll(gossip, 16), "");
}

TEST_F(GossipTest, DebugLinesCarryTheInterceptionNumbersInOrder) {
  service_.server().Get("/events", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"classSupplierCode": 3})", "application/json");
  });
  service_.Start();
  // Restarts NextRequestId at 1, so the expected lines can name 1, 2 and 3 whatever earlier tests
  // used.
  GossipResourceHandler::ResetRequestIdsForTesting();
  for (int n = 0; n < 3; ++n) {
    CefRefPtr<PageCallback> page = new PageCallback;
    Intercept(service_.Url("/events"), page, GossipResourceHandler::NextRequestId());
  }
  std::vector<std::string> numbered;
  for (const std::string& line : debug_.Lines()) {
    // rfind(prefix, 0) == 0 is a starts-with test. The "parse suc" lines match the second prefix.
    // This answer has code 3 and starts no class yet still logs "parse suc", so that line marks a
    // parsed answer, not a class start.
    if (line.rfind("zcef gossip ProcessRequest ", 0) == 0 ||
        line.rfind("zcef gossip OnRequestComplete ", 0) == 0) {
      numbered.push_back(line);
    }
  }
  EXPECT_EQ(numbered,
            (std::vector<std::string>{
                "zcef gossip ProcessRequest 1", "zcef gossip OnRequestComplete 1",
                "zcef gossip OnRequestComplete parse suc 1", "zcef gossip ProcessRequest 2",
                "zcef gossip OnRequestComplete 2", "zcef gossip OnRequestComplete parse suc 2",
                "zcef gossip ProcessRequest 3", "zcef gossip OnRequestComplete 3",
                "zcef gossip OnRequestComplete parse suc 3"}));
}

// The engine asks the handler, and completes its own request, on the UI
// thread: a call from another thread stops a debug build with a line that
// names it (release runs it).
TEST_F(GossipTest, CallsFromAnotherThreadStopNamingThemselves) {
  // The threadsafe style re-runs the test binary for each death check, which suits a statement
  // that creates its own std::thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Never given a request; each call only has to reach the thread check.
  CefRefPtr<GossipResourceHandler> gossip = new GossipResourceHandler(handler_, 1);
  const struct {
    const char* name;
    std::function<void()> call;
  } calls[] = {
      {"GetResponseHeaders",
       [&] {
         int64_t length = 0;
         CefString redirect;
         gossip->GetResponseHeaders(CefResponse::Create(), length, redirect);
       }},
      {"OnDownloadData", [&] { gossip->OnDownloadData(nullptr, "x", 1); }},
      {"ReadResponse",
       [&] {
         char buffer[1];
         int read = 0;
         gossip->ReadResponse(buffer, 1, read, nullptr);
       }},
      {"Cancel", [&] { gossip->Cancel(); }},
  };
  for (const auto& c : calls) {
    // In debug builds the spawned thread must kill the process with a message matching this regex.
    // In release builds the statement simply runs. The escaped parentheses and dot keep the check
    // text literal in the regex.
    EXPECT_DEBUG_DEATH(std::thread(c.call).join(),
                       std::string("Check failed: CefCurrentlyOn\\(TID_UI\\)\\. ") + c.name +
                           " called off its thread")
        << c.name;
  }
}

}  // namespace
