/*
 * Checks that a URL request reports its callbacks on the thread that created it, whether that
 * thread is the IO thread or a plain thread registered as the renderer. It also checks that
 * creation is refused on an unregistered thread, with a null request, or with a null client. SetUp
 * serves /ok from a loopback server. StartFromHere creates the request and, on completion, copies
 * the client's recorded results into an Outcome before calling on_done.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "include/cef_urlrequest.h"
#include "include/wrapper/cef_closure_task.h"
#include "recording_client.h"
#include "testing/support/loopback_http_server.h"
#include "url_request_test_util.h"

namespace {

using testing_support::LoopbackHttpServer;

// Snapshot of a finished request. The test reads it only after on_done has signalled, either
// through the posted UI task or through the thread join.
struct Outcome {
  bool created = false;
  bool on_creating_thread = false;
  std::vector<std::string> events;
  std::string body;
  CefURLRequest::Status status = UR_UNKNOWN;
};

// Creates a request on the calling thread, which must be a named thread,
// and fills `outcome` from that thread when it completes.
void StartFromHere(const std::string& url, Outcome* outcome, std::function<void()> on_done) {
  CefRefPtr<RecordingClient> client = new RecordingClient;
  CefRefPtr<CefRequest> request = CefRequest::Create();
  request->SetURL(url);
  // The lambda captures a raw pointer because it is stored on the client itself; capturing the
  // CefRefPtr would make the client hold a reference to itself.
  client->on_complete = [client_ptr = client.get(), outcome, on_done] {
    outcome->on_creating_thread = !client_ptr->off_thread_call;
    outcome->events = client_ptr->events;
    outcome->body = client_ptr->body;
    outcome->status = client_ptr->status;
    on_done();
  };
  outcome->created = CefURLRequest::Create(request, client.get(), nullptr) != nullptr;
  // When creation fails, on_done runs directly so that a test waiting on it is still released.
  if (!outcome->created) on_done();
}

class UrlRequestThreadsTest : public UrlRequestTest {
 protected:
  void SetUp() override {
    UrlRequestTest::SetUp();
    loopback_.server().Get("/ok", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("from any thread", "text/plain");
    });
    loopback_.Start();
  }
  LoopbackHttpServer loopback_;
};

TEST_F(UrlRequestThreadsTest, RequestMadeOnTheIoThreadReportsThere) {
  Outcome outcome;
  bool done = false;  // UI thread only
  ASSERT_TRUE(CefPostTask(TID_IO, [&] {
    StartFromHere(loopback_.Url("/ok"), &outcome, [&] {
      EXPECT_TRUE(CefCurrentlyOn(TID_IO));
      // done is only ever touched on the UI thread, so the IO-thread callback posts the write
      // there instead of setting the flag itself.
      CefPostTask(TID_UI, [&] { done = true; });
    });
  }));
  ASSERT_TRUE(PumpUntil([&] { return done; }));
  EXPECT_TRUE(outcome.created);
  EXPECT_TRUE(outcome.on_creating_thread);
  EXPECT_EQ(outcome.status, UR_SUCCESS);
  EXPECT_EQ(outcome.body, "from any thread");
  EXPECT_EQ(outcome.events, (std::vector<std::string>{"data", "progress", "complete"}));
}

TEST_F(UrlRequestThreadsTest, RequestMadeOnTheRendererThreadReportsThere) {
  Outcome outcome;
  std::thread renderer([&] {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    // Registration gives this std::thread a renderer identity, and the GMainContext pushed just
    // above becomes the loop that the completion is expected to arrive on.
    ASSERT_TRUE(cef_task_internal::RegisterRendererThread());
    bool done = false;
    StartFromHere(loopback_.Url("/ok"), &outcome, [&] {
      EXPECT_TRUE(CefCurrentlyOn(TID_RENDERER));
      done = true;
    });
    // Pumps this thread's own context, since the completion callback is expected here rather than
    // on the test thread.
    EXPECT_TRUE(cef_task_internal::RunContextUntil(
        context, [&] { return done; }, 20000));
    cef_task_internal::UnregisterRendererThread();
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  });
  renderer.join();
  EXPECT_TRUE(outcome.created);
  EXPECT_TRUE(outcome.on_creating_thread);
  EXPECT_EQ(outcome.status, UR_SUCCESS);
  EXPECT_EQ(outcome.body, "from any thread");
}

TEST_F(UrlRequestThreadsTest, CreateOffTheNamedThreadsIsRefused) {
  CefRefPtr<CefURLRequest> request;
  CefRefPtr<RecordingClient> client;
  std::thread plain([&] {
    client = new RecordingClient;
    request = CefURLRequest::Create(Get(loopback_.Url("/ok")), client.get(), nullptr);
  });
  plain.join();
  // The plain thread has no named identity, so Create returns null there.
  EXPECT_FALSE(request);
  // A null request and a null client are each refused too, even on a named thread.
  EXPECT_FALSE(CefURLRequest::Create(nullptr, client.get(), nullptr));
  EXPECT_FALSE(CefURLRequest::Create(Get(loopback_.Url("/ok")), nullptr, nullptr));
}

}  // namespace
