/*
 * Exercises CefPostUrl on a UI-thread fixture against a loopback HTTP server. Each test starts a
 * GET or POST, pumps the thread until the client's completion has run, and checks the error code,
 * the body and where the call came from. StartGet raises a flag around Get and the recording
 * client copies it, so a completion delivered synchronously inside Get is caught. The client also
 * compares the calling thread with the one that built the fixture. The cases cover HTTP statuses,
 * chunked bodies, broken transports, the absence of a timeout, the headers and method sent, and
 * the body size bound.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/util/cef_post_url.h"
#include "common/util/tests/cloud_config/http_test_support.h"

namespace {

// What one completion received, and where.
struct Outcome {
  int calls = 0;
  // Starts at 1 rather than 0, so an Outcome that no completion has touched never looks like a
  // successful request.
  int error = 1;
  std::string body;
  bool inside_start = false;
  bool off_thread = false;
};

class CefPostUrlTest : public UiThreadTest {
 protected:
  // A client recording into `outcome`; it notes a call made while Get runs
  // or off the thread that started the request.
  CefRefPtr<PostUrlClient> RecordingClient(Outcome* outcome) {
    // The lambda holds `outcome` by pointer, so the Outcome must outlive every completion the
    // request can deliver. Each test keeps it in scope until it has pumped past the call.
    return CreatePostUrlClient([this, outcome](int error, const std::string& body) {
      ++outcome->calls;
      outcome->error = error;
      outcome->body = body;
      outcome->inside_start = starting_;
      outcome->off_thread = std::this_thread::get_id() != test_thread_;
    });
  }

  void StartGet(CefRefPtr<PostUrlClient> client, const std::string& url,
                const CefRequest::HeaderMap& headers = {}) {
    // Only this local reference exists; the tests expect the completion to arrive even after it is
    // dropped at the end of StartGet.
    CefRefPtr<CefPostUrl> post_url = new CefPostUrl(client);
    starting_ = true;
    post_url->Get(url, headers);
    starting_ = false;
    // The caller's reference ends here: the request goes on without it.
  }

  bool starting_ = false;
  // Captured while the fixture is constructed, on the thread that runs the test body and pumps the
  // loop.
  std::thread::id test_thread_ = std::this_thread::get_id();
};

// 404, 500 and 204 replies all count as answers: the error stays 0 and the body is exactly what
// the server sent, which is empty for 204.
TEST_F(CefPostUrlTest, HttpStatusesAreAnswersWithTheirBodies) {
  LoopbackHttpServer loopback;
  loopback.server().Get("/ok", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{\"code\":0}", "application/json");
  });
  loopback.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("<html><body>not found</body></html>", "text/html");
  });
  loopback.server().Get("/broken", [](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_content("server trouble", "text/plain");
  });
  loopback.server().Get("/empty",
                        [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  loopback.Start();

  struct Case {
    const char* path;
    const char* body;
  };
  for (const Case& c :
       {Case{"/ok", "{\"code\":0}"}, Case{"/missing", "<html><body>not found</body></html>"},
        Case{"/broken", "server trouble"}, Case{"/empty", ""}}) {
    SCOPED_TRACE(c.path);
    Outcome outcome;
    StartGet(RecordingClient(&outcome), loopback.Url(c.path));
    ASSERT_TRUE(PumpUntil([&] { return outcome.calls > 0; }));
    EXPECT_EQ(outcome.error, 0);
    EXPECT_EQ(outcome.body, c.body);
    EXPECT_FALSE(outcome.inside_start);
    EXPECT_FALSE(outcome.off_thread);
    // Exactly once: nothing more arrives while the thread keeps pumping.
    PumpUntil([] { return false; }, 50);
    // After 50 ms of extra pumping, a second delivery of the same completion would have shown up
    // in this count.
    EXPECT_EQ(outcome.calls, 1);
  }
}

TEST_F(CefPostUrlTest, ChunksArriveAsOneBodyInOrder) {
  std::vector<std::string> chunks;
  std::string whole;
  for (int i = 0; i < 40; ++i) {
    // Each chunk differs in length and letter and ends with its index. For example, chunk 0 is
    // 4000 'a' then "0", and chunk 27 is 4027 'b' then "27". A reordered, dropped or repeated
    // chunk therefore changes the body compared against `whole`.
    chunks.push_back(std::string(4000 + i, static_cast<char>('a' + i % 26)) + std::to_string(i));
    whole += chunks.back();
  }
  LoopbackHttpServer loopback;
  loopback.server().Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider(
        "text/plain", [&chunks, next = size_t{0}](size_t, httplib::DataSink& sink) mutable {
          if (next == chunks.size()) {
            sink.done();
          } else {
            sink.write(chunks[next].data(), chunks[next].size());
            ++next;
          }
          return true;
        });
  });
  loopback.Start();

  Outcome outcome;
  StartGet(RecordingClient(&outcome), loopback.Url("/chunked"));
  ASSERT_TRUE(PumpUntil([&] { return outcome.calls > 0; }));
  EXPECT_EQ(outcome.error, 0);
  EXPECT_EQ(outcome.body, whole);
}

TEST_F(CefPostUrlTest, TransportFailuresGiveAnErrorAndWhatArrived) {
  RefusingPort refusing;
  LoopbackHttpServer loopback;
  // Announces 1000 bytes, sends 10, then drops the connection.
  loopback.server().Get("/cut", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(1000, "text/plain",
                             [](size_t offset, size_t, httplib::DataSink& sink) {
                               // On the second call the offset is 10, so returning false ends the
                               // response 990 bytes short of what was announced, and the client
                               // sees a broken transfer.
                               if (offset > 0) return false;
                               sink.write("0123456789", 10);
                               return true;
                             });
  });
  loopback.Start();

  struct Case {
    const char* what;
    std::string url;
    const char* body;
  };
  // The refused port and the bare path reach no server, so their bodies stay empty. The cut reply
  // leaves the 10 bytes that did arrive.
  for (const Case& c :
       {Case{"refused", refusing.Origin() + "/x", ""},
        Case{"no scheme or host", "/api/public/cloud/config/prefix?keyPrefix=a", ""},
        Case{"broken off", loopback.Url("/cut"), "0123456789"}}) {
    SCOPED_TRACE(c.what);
    Outcome outcome;
    StartGet(RecordingClient(&outcome), c.url);
    ASSERT_TRUE(PumpUntil([&] { return outcome.calls > 0; }));
    EXPECT_NE(outcome.error, 0);
    EXPECT_EQ(outcome.body, c.body);
    EXPECT_FALSE(outcome.inside_start);
  }
}

TEST_F(CefPostUrlTest, NoTimeOfItsOwn) {
  Gate gate;
  LoopbackHttpServer loopback;
  loopback.server().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
    gate.Wait();
    res.set_content("late", "text/plain");
  });
  // Declared after the server, so it is destroyed first: it opens the gate before the server
  // stops, which releases the blocked handler even when an assertion returns early.
  OpenOnExit open_on_exit{&gate};
  loopback.Start();

  Outcome outcome;
  StartGet(RecordingClient(&outcome), loopback.Url("/slow"));
  // Waiting until the handler blocks shows the request reached the server before the 300 ms of
  // silence is measured.
  ASSERT_TRUE(PumpUntil([&] { return gate.waiting() == 1; }));
  // Within this test's bound no reply comes, and the helper gives up on nothing.
  EXPECT_FALSE(PumpUntil([&] { return outcome.calls > 0; }, 300));
  gate.Open();
  ASSERT_TRUE(PumpUntil([&] { return outcome.calls > 0; }));
  EXPECT_EQ(outcome.error, 0);
  EXPECT_EQ(outcome.body, "late");
}

TEST_F(CefPostUrlTest, SendsTheGivenHeadersAndMethod) {
  LoopbackHttpServer loopback;
  std::atomic<int> hits{0};
  std::string seen;  // written by the server before its answer, read after the completion
  loopback.server().Get("/echo", [&](const httplib::Request& req, httplib::Response& res) {
    seen = req.method + " " + req.get_header_value("X-Probe");
    ++hits;
    res.set_content("ok", "text/plain");
  });
  loopback.server().Post("/echo", [&](const httplib::Request& req, httplib::Response& res) {
    seen = req.method + " " + req.body;
    ++hits;
    res.set_content("ok", "text/plain");
  });
  loopback.Start();

  Outcome got;
  // A GET carrying one extra header; the GET handler echoes the method and that header's value.
  StartGet(RecordingClient(&got), loopback.Url("/echo"), {{"X-Probe", "p1"}});
  ASSERT_TRUE(PumpUntil([&] { return got.calls > 0; }));
  EXPECT_EQ(seen, "GET p1");

  Outcome posted;
  CefRefPtr<CefPostData> data = CefPostData::Create();
  CefRefPtr<CefPostDataElement> element = CefPostDataElement::Create();
  element->SetToBytes(5, "a=1&b");
  data->AddElement(element);
  CefRefPtr<CefPostUrl> post_url = new CefPostUrl(RecordingClient(&posted));
  // Posts directly with a single five-byte element; the POST handler echoes the method and the raw
  // body.
  post_url->Post(loopback.Url("/echo"), data, {});
  ASSERT_TRUE(PumpUntil([&] { return posted.calls > 0; }));
  EXPECT_EQ(seen, "POST a=1&b");

  // A client without completion takes the answer quietly.
  StartGet(CreatePostUrlClient(nullptr), loopback.Url("/echo"));
  // hits counts arrivals at the server, the only trace of this third request, since its client has
  // no completion to record into.
  ASSERT_TRUE(PumpUntil([&] { return hits == 3; }));
}

TEST_F(CefPostUrlTest, ABodyBeyondTheBoundCancelsTheRequest) {
  LoopbackHttpServer loopback;
  loopback.server().Get(R"(/bytes/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    // The route captures the size from the path, so one handler serves bodies of any requested
    // length.
    res.set_content(std::string(std::stoul(req.matches[1]), 'b'), "text/plain");
  });
  loopback.Start();

  struct Case {
    size_t size;
    int error;
  };
  // The boundary pair: a body of exactly kMaxPostUrlBodyBytes completes with 0, and one byte more
  // ends with ERR_ABORTED.
  for (const Case& c :
       {Case{kMaxPostUrlBodyBytes, 0}, Case{kMaxPostUrlBodyBytes + 1, ERR_ABORTED}}) {
    SCOPED_TRACE(c.size);
    Outcome outcome;
    StartGet(RecordingClient(&outcome), loopback.Url("/bytes/" + std::to_string(c.size)));
    ASSERT_TRUE(PumpUntil([&] { return outcome.calls > 0; }));
    EXPECT_EQ(outcome.error, c.error);
    // Whole when it fits; cut off at the bound when it does not.
    EXPECT_EQ(outcome.body.size(), std::min(c.size, kMaxPostUrlBodyBytes));
    PumpUntil([] { return false; }, 50);
    EXPECT_EQ(outcome.calls, 1);
  }
}

}  // namespace
