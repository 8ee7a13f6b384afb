/*
 * Runs end-to-end tests of CefURLRequest against local servers. Each test creates a
 * RecordingClient on the test thread, starts a request and pumps the message loop with PumpUntil
 * until the request completes. It then checks status, error, response head, body and the order of
 * client callbacks. The tests cover HTTP statuses, large and gzip-coded bodies, uploads with
 * progress, redirects, connection failures, cancels from outside and inside a callback, a request
 * nobody holds, and Basic auth challenges answered in several ways.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <mutex>
#include <string>
#include <thread>

#include "include/cef_urlrequest.h"
#include "include/wrapper/cef_closure_task.h"
#include "recording_client.h"
#include "testing/support/handler_gate.h"
#include "testing/support/hang_up_server.h"
#include "testing/support/loopback_http_server.h"
#include "testing/support/refusing_port.h"
#include "url_request_test_util.h"

namespace {

using testing_support::Gate;
using testing_support::HangUpServer;
using testing_support::LoopbackHttpServer;
using testing_support::OpenOnExit;
using testing_support::RefusingPort;

// Any HTTP answer, 404 and 500 included, completes as UR_SUCCESS with ERR_NONE; the HTTP status
// lives only on the response.
TEST_F(UrlRequestTest, HttpAnswersAreSuccessWhateverTheirStatus) {
  LoopbackHttpServer loopback;
  // Returns a handler that captures its arguments by value, since the handler outlives this call.
  auto answer = [](int status, std::string body, std::string type) {
    return [=](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_header("X-Answer", "yes");
      res.set_content(body, type.c_str());
    };
  };
  loopback.server().Get("/ok", answer(200, "hello", "text/plain"));
  loopback.server().Get("/missing",
                        answer(404, "<html>not here</html>", "text/html; charset=utf-8"));
  loopback.server().Get("/broken", answer(500, "{\"oops\":1}", "application/json"));
  loopback.Start();

  struct Case {
    const char* path;
    int status;
    const char* status_text;
    const char* body;
    const char* mime;
  };
  for (const Case& c :
       {Case{"/ok", 200, "OK", "hello", "text/plain"},
        Case{"/missing", 404, "Not Found", "<html>not here</html>", "text/html"},
        Case{"/broken", 500, "Internal Server Error", "{\"oops\":1}", "application/json"}}) {
    SCOPED_TRACE(c.path);
    CefRefPtr<RecordingClient> client = new RecordingClient;
    CefRefPtr<CefURLRequest> request =
        CefURLRequest::Create(Get(loopback.Url(c.path)), client.get(), nullptr);
    ASSERT_TRUE(request);
    // Still pending right after Create, because nothing has run on the loop yet.
    EXPECT_EQ(request->GetRequestStatus(), UR_IO_PENDING);
    ASSERT_TRUE(PumpUntil([&] { return client->done(); }));

    EXPECT_EQ(client->status, UR_SUCCESS);
    EXPECT_EQ(client->error, ERR_NONE);
    EXPECT_EQ(client->body, c.body);
    CefRefPtr<CefResponse> response = request->GetResponse();
    EXPECT_EQ(response->GetStatus(), c.status);
    EXPECT_EQ(response->GetStatusText(), c.status_text);
    EXPECT_EQ(response->GetMimeType(), c.mime);
    EXPECT_EQ(response->GetHeader("x-answer"), "yes");
    EXPECT_EQ(response->GetURL(), loopback.Url(c.path));
    EXPECT_EQ(response->GetError(), ERR_NONE);
    EXPECT_FALSE(request->ResponseWasCached());
    // Compares pointers: the request hands back the very client it was given.
    EXPECT_TRUE(request->GetClient() == client);
    // Data first, its progress after it, the completion last and once.
    EXPECT_EQ(client->events, (std::vector<std::string>{"data", "progress", "complete"}));
    ASSERT_EQ(client->download.size(), 1u);
    // Each of these small bodies arrives in one data call, so the single progress report's current
    // equals the body length, for example 5 for "hello".
    EXPECT_EQ(client->download[0].current, static_cast<int64_t>(std::string(c.body).size()));
    EXPECT_FALSE(client->off_thread_call);
  }
}

TEST_F(UrlRequestTest, LargeBodyArrivesInOrderedChunks) {
  // 3 MiB plus 17 bytes, so the last piece sent is not a whole 64 KiB chunk.
  constexpr size_t kSize = 3 * 1024 * 1024 + 17;
  std::string payload(kSize, '\0');
  // The byte pattern depends on the index, so a misplaced or repeated chunk shows up as a
  // mismatch.
  for (size_t i = 0; i < kSize; ++i) payload[i] = static_cast<char>((i * 7 + i / 4096) & 0xff);

  LoopbackHttpServer loopback;
  loopback.server().Get("/big", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(kSize, "application/octet-stream",
                             [&](size_t offset, size_t length, httplib::DataSink& sink) {
                               // Writes at most 64 KiB per call; the server calls again with a
                               // later offset until kSize bytes are sent.
                               const size_t piece = std::min<size_t>(length, 64 * 1024);
                               sink.write(payload.data() + offset, piece);
                               return true;
                             });
  });
  loopback.Start();

  CefRefPtr<RecordingClient> client = new RecordingClient;
  ASSERT_TRUE(CefURLRequest::Create(Get(loopback.Url("/big")), client.get(), nullptr));
  ASSERT_TRUE(PumpUntil([&] { return client->done(); }));

  EXPECT_EQ(client->status, UR_SUCCESS);
  // More than one data call shows that the body was delivered in pieces.
  EXPECT_GT(client->data_calls, 1);
  EXPECT_TRUE(client->body == payload) << "body differs, " << client->body.size() << " bytes";
  int64_t previous = 0;
  for (const auto& p : client->download) {
    // Each report must show strictly more bytes than the last, with total taken from the declared
    // length.
    EXPECT_GT(p.current, previous);
    EXPECT_EQ(p.total, static_cast<int64_t>(kSize));
    previous = p.current;
  }
  EXPECT_EQ(previous, static_cast<int64_t>(kSize));
  EXPECT_EQ(client->events.back(), "complete");
  EXPECT_FALSE(client->off_thread_call);
}

// Produces gzip-wrapped deflate data, since window bits 15 plus 16 select the gzip header and
// trailer. The output buffer is sized from deflateBound plus slack, so a single Z_FINISH call
// compresses everything. The buffer is then trimmed to total_out.
std::string Gzip(const std::string& text) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, text.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

TEST_F(UrlRequestTest, CodedBodiesArriveDecodedWithAHeadThatFitsThem) {
  std::string plain;
  // Repetitive text of 2000 lines compresses well, so the coded and decoded sizes clearly differ.
  for (int i = 0; i < 2000; ++i) plain += "class event " + std::to_string(i) + "\n";
  const std::string coded = Gzip(plain);
  LoopbackHttpServer loopback;
  auto send = [](std::string bytes) {
    return [bytes](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Encoding", "gzip");
      res.set_content(bytes, "application/octet-stream");
    };
  };
  loopback.server().Get("/gzip", send(coded));
  // A body that cannot be decoded, still labelled gzip.
  loopback.server().Get("/corrupt", send("\x1f\x8b\x08 not really gzip"));
  loopback.Start();

  CefRefPtr<RecordingClient> client = new RecordingClient;
  ASSERT_TRUE(CefURLRequest::Create(Get(loopback.Url("/gzip")), client.get(), nullptr));
  ASSERT_TRUE(PumpUntil([&] { return client->done(); }));
  EXPECT_EQ(client->status, UR_SUCCESS);
  EXPECT_TRUE(client->body == plain);
  // After decoding, the head drops Content-Encoding and Content-Length, since both describe coded
  // bytes the client never sees.
  EXPECT_TRUE(client->response->GetHeader("Content-Encoding").empty());
  EXPECT_TRUE(client->response->GetHeader("Content-Length").empty());
  EXPECT_EQ(client->response->GetMimeType(), "application/octet-stream");
  ASSERT_FALSE(client->download.empty());
  EXPECT_EQ(client->download.back().current, static_cast<int64_t>(plain.size()));
  EXPECT_EQ(client->download.back().total, -1) << "the coded length says nothing of the body";

  CefRefPtr<RecordingClient> corrupt = new RecordingClient;
  ASSERT_TRUE(CefURLRequest::Create(Get(loopback.Url("/corrupt")), corrupt.get(), nullptr));
  ASSERT_TRUE(PumpUntil([&] { return corrupt->done(); }));
  // A decoding failure makes the whole request fail, unlike an HTTP error status.
  EXPECT_EQ(corrupt->status, UR_FAILED);
  EXPECT_EQ(corrupt->error, ERR_CONTENT_DECODING_FAILED);
}

TEST_F(UrlRequestTest, PostSendsMethodBodyAndHeaders) {
  LoopbackHttpServer loopback;
  // Handlers run on the server's threads, so every captured value is written and read under this
  // mutex.
  std::mutex mutex;
  std::string method, body, token, content_type, expect;
  // Starts true, so the assertion fails if the handler never ran.
  bool had_content_type = true;
  loopback.server().Post("/echo", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mutex);
    method = req.method;
    body = req.body;
    token = req.get_header_value("X-Token");
    had_content_type = req.has_header("Content-Type");
    expect = req.get_header_value("Expect");
    res.set_content("stored", "text/plain");
  });
  loopback.server().Put("/echo", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mutex);
    method = req.method;
    body = req.body;
    content_type = req.get_header_value("Content-Type");
    res.set_content("put", "text/plain");
  });
  loopback.Start();

  // The 3-byte piece holds a zero byte and the second piece is 70000 bytes, so the upload is
  // binary and spans two elements.
  const std::string first("a\0b", 3), second(70000, 'z');
  CefRefPtr<CefPostData> data = CefPostData::Create();
  for (const std::string* piece : {&first, &second}) {
    CefRefPtr<CefPostDataElement> element = CefPostDataElement::Create();
    element->SetToBytes(piece->size(), piece->data());
    data->AddElement(element);
  }
  CefRefPtr<CefRequest> request = CefRequest::Create();
  request->Set(loopback.Url("/echo"), "POST", data, {{"X-Token", "t0ken"}});
  // Without this flag, no upload progress is reported, as the PUT below shows.
  request->SetFlags(UR_FLAG_REPORT_UPLOAD_PROGRESS);
  CefRefPtr<RecordingClient> client = new RecordingClient;
  ASSERT_TRUE(CefURLRequest::Create(request, client.get(), nullptr));
  ASSERT_TRUE(PumpUntil([&] { return client->done(); }));
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(method, "POST");
    EXPECT_TRUE(body == first + second);
    EXPECT_EQ(token, "t0ken");
    EXPECT_FALSE(had_content_type) << "no type is invented for the body";
    // An empty value means the request carried no Expect header, or carried one with an empty
    // value.
    EXPECT_EQ(expect, "");
  }
  EXPECT_EQ(client->body, "stored");
  ASSERT_FALSE(client->upload.empty());
  // The last upload report shows the whole body sent: 3 + 70000 = 70003 bytes, both as current and
  // as total.
  EXPECT_EQ(client->upload.back().current, static_cast<int64_t>(first.size() + second.size()));
  EXPECT_EQ(client->upload.back().total, static_cast<int64_t>(first.size() + second.size()));

  CefRefPtr<CefRequest> put = CefRequest::Create();
  // The same post data is reused for a second request; a Content-Type the creator set is passed
  // through unchanged.
  put->Set(loopback.Url("/echo"), "PUT", data, {{"Content-Type", "application/x-thing"}});
  CefRefPtr<RecordingClient> put_client = new RecordingClient;
  ASSERT_TRUE(CefURLRequest::Create(put, put_client.get(), nullptr));
  ASSERT_TRUE(PumpUntil([&] { return put_client->done(); }));
  // Held until the end of the test so the handler cannot write while the values are checked.
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(method, "PUT");
  EXPECT_EQ(content_type, "application/x-thing");
  EXPECT_TRUE(body == first + second);
  EXPECT_TRUE(put_client->upload.empty()) << "upload progress only when asked for";
}

TEST_F(UrlRequestTest, RedirectsAreFollowedUpToALimit) {
  LoopbackHttpServer loopback;
  loopback.server().Get("/old", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/new", 302);
  });
  loopback.server().Get("/new", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("moved here", "text/plain");
  });
  loopback.server().Get("/loop", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/loop", 307);
  });
  loopback.server().Get("/elsewhere", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("file:///etc/passwd", 302);
  });
  loopback.Start();

  struct Case {
    const char* path;
    int flags;
    CefURLRequest::Status status;
    cef_errorcode_t error;
    int http_status;
    const char* final_path;
  };
  // A 302 is followed to /new. With UR_FLAG_STOP_ON_REDIRECT, the 302 itself is the answer and
  // still counts as success. A redirect back to itself fails with ERR_TOO_MANY_REDIRECTS, leaving
  // the last 307 as the response. A redirect to a file URL fails as unsafe without leaving
  // /elsewhere.
  for (const Case& c :
       {Case{"/old", UR_FLAG_NONE, UR_SUCCESS, ERR_NONE, 200, "/new"},
        Case{"/old", UR_FLAG_STOP_ON_REDIRECT, UR_SUCCESS, ERR_NONE, 302, "/old"},
        Case{"/loop", UR_FLAG_NONE, UR_FAILED, ERR_TOO_MANY_REDIRECTS, 307, "/loop"},
        Case{"/elsewhere", UR_FLAG_NONE, UR_FAILED, ERR_UNSAFE_REDIRECT, 302, "/elsewhere"}}) {
    SCOPED_TRACE(std::string(c.path) + " flags " + std::to_string(c.flags));
    CefRefPtr<CefRequest> request = Get(loopback.Url(c.path));
    request->SetFlags(c.flags);
    CefRefPtr<RecordingClient> client = new RecordingClient;
    ASSERT_TRUE(CefURLRequest::Create(request, client.get(), nullptr));
    ASSERT_TRUE(PumpUntil([&] { return client->done(); }));
    EXPECT_EQ(client->status, c.status);
    EXPECT_EQ(client->error, c.error);
    EXPECT_EQ(client->response->GetStatus(), c.http_status);
    // The response URL is where the request ended, which is the redirecting URL whenever the
    // redirect was stopped or refused.
    EXPECT_EQ(client->response->GetURL(), loopback.Url(c.final_path));
    if (c.http_status == 200) {
      EXPECT_EQ(client->body, "moved here");
    }
  }
}

TEST_F(UrlRequestTest, FailuresCompleteWithTheirNetworkError) {
  RefusingPort refusing;
  HangUpServer closer;
  struct Case {
    std::string url;
    cef_errorcode_t error;
  };
  // Connection failures, a URL with no scheme or host, and an unhandled scheme all complete as
  // UR_FAILED, each with its own error.
  for (const Case& c :
       {Case{refusing.Url(), ERR_CONNECTION_REFUSED}, Case{closer.Url(), ERR_EMPTY_RESPONSE},
        Case{"/api/public/cloud/config/prefix?keyPrefix=student_common", ERR_INVALID_URL},
        Case{"ftp://127.0.0.1/file", ERR_UNKNOWN_URL_SCHEME}}) {
    SCOPED_TRACE(c.url);
    CefRefPtr<RecordingClient> client = new RecordingClient;
    CefRefPtr<CefURLRequest> request = CefURLRequest::Create(Get(c.url), client.get(), nullptr);
    ASSERT_TRUE(request);
    // Even a failure known during Create is reported later, through the loop.
    EXPECT_FALSE(client->done()) << "completion never comes inside Create";
    ASSERT_TRUE(PumpUntil([&] { return client->done(); }));
    EXPECT_EQ(client->status, UR_FAILED);
    EXPECT_EQ(client->error, c.error);
    EXPECT_EQ(request->GetRequestError(), c.error);
    EXPECT_EQ(client->body, "");
    EXPECT_EQ(client->events, std::vector<std::string>{"complete"});
    // A failed request still has a response object, with status 0 and the request's error copied
    // in.
    ASSERT_TRUE(client->response);
    EXPECT_EQ(client->response->GetStatus(), 0);
    EXPECT_EQ(client->response->GetError(), c.error);
  }
}

TEST_F(UrlRequestTest, CancelEndsAnUnansweredRequestAsAborted) {
  Gate gate;
  // Set only through a posted task, so the server thread never touches it directly.
  bool entered = false;  // UI thread only
  LoopbackHttpServer loopback;
  loopback.server().Get("/never", [&](const httplib::Request&, httplib::Response& res) {
    // Signals arrival through the UI thread, then blocks on the gate so the request stays
    // unanswered until the test has cancelled it.
    CefPostTask(TID_UI, [&] { entered = true; });
    gate.Wait();
    res.set_content("too late", "text/plain");
  });
  loopback.Start();
  OpenOnExit open_on_exit{&gate};

  CefRefPtr<RecordingClient> client = new RecordingClient;
  CefRefPtr<CefURLRequest> request =
      CefURLRequest::Create(Get(loopback.Url("/never")), client.get(), nullptr);
  ASSERT_TRUE(request);
  ASSERT_TRUE(PumpUntil([&] { return entered; }));
  request->Cancel();
  EXPECT_FALSE(client->done()) << "completion never comes inside Cancel";
  // The status turns UR_CANCELED at once, though the client hears of it only after the loop is
  // pumped.
  EXPECT_EQ(request->GetRequestStatus(), UR_CANCELED);
  ASSERT_TRUE(PumpUntil([&] { return client->done(); }));
  request->Cancel();  // after completion: nothing more happens
  // Releases the handler blocked in gate.Wait() now that the request is finished.
  gate.Open();

  EXPECT_EQ(client->status, UR_CANCELED);
  EXPECT_EQ(client->error, ERR_ABORTED);
  EXPECT_EQ(client->events, std::vector<std::string>{"complete"});
  // The cancel error is copied to the response as well.
  EXPECT_EQ(client->response->GetError(), ERR_ABORTED);
}

TEST_F(UrlRequestTest, CancelFromInsideDataStopsFurtherCalls) {
  LoopbackHttpServer loopback;
  loopback.server().Get("/stream", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
      // The stream would send 4 MiB in 16 KiB pieces, but the client cancels during its first data
      // call.
      if (offset >= 4 * 1024 * 1024) {
        sink.done();
        return true;
      }
      std::string piece(16 * 1024, 'p');
      return sink.write(piece.data(), piece.size());
    });
  });
  loopback.Start();

  CefRefPtr<RecordingClient> client = new RecordingClient;
  client->on_data = [](CefRefPtr<CefURLRequest> request) { request->Cancel(); };
  ASSERT_TRUE(CefURLRequest::Create(Get(loopback.Url("/stream")), client.get(), nullptr));
  ASSERT_TRUE(PumpUntil([&] { return client->done(); }));
  // Exactly one data call and no progress event: after a Cancel inside the callback, nothing more
  // is delivered, not even progress for the chunk already handed over.
  EXPECT_EQ(client->data_calls, 1);
  EXPECT_EQ(client->events, (std::vector<std::string>{"data", "complete"}));
  EXPECT_EQ(client->status, UR_CANCELED);
}

TEST_F(UrlRequestTest, RequestCompletesWithoutTheCallerKeepingIt) {
  LoopbackHttpServer loopback;
  loopback.server().Get("/ok", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("kept alive", "text/plain");
  });
  loopback.Start();

  CefRefPtr<RecordingClient> client = new RecordingClient;
  // The returned request is dropped at once; the request must keep itself alive until it has
  // completed.
  CefURLRequest::Create(Get(loopback.Url("/ok")), client.get(), nullptr);
  ASSERT_TRUE(PumpUntil([&] { return client->done(); }));
  EXPECT_EQ(client->body, "kept alive");
  EXPECT_EQ(client->status, UR_SUCCESS);
}

TEST_F(UrlRequestTest, AuthChallengeGoesToTheClient) {
  LoopbackHttpServer loopback;
  loopback.server().Get("/private", [](const httplib::Request& req, httplib::Response& res) {
    // "pupil:secret"
    if (req.get_header_value("Authorization") == "Basic cHVwaWw6c2VjcmV0") {
      res.set_content("welcome", "text/plain");
      return;
    }
    res.status = 401;
    res.set_header("WWW-Authenticate", "Basic realm=\"school\"");
    res.set_content("who are you", "text/plain");
  });
  loopback.Start();

  struct Case {
    const char* name;
    // nullptr leaves on_auth empty, so that case's client declines the challenge.
    std::function<bool(CefRefPtr<CefAuthCallback>)> answer;
    int status;
    const char* body;
    size_t questions;
  };
  // Shared by reference with the "wrong password" case. Its first call sends a bad password, and
  // the server challenges again. Its second call then cancels, which gives two questions.
  int wrong_tries = 0;
  // In the last case, on_auth returns true but lets the callback go unanswered; the request then
  // ends with the challenge's 401 as its answer.
  const Case cases[] = {
      {"declined", nullptr, 401, "who are you", 1},
      {"answered at once",
       [](CefRefPtr<CefAuthCallback> cb) {
         cb->Continue("pupil", "secret");
         return true;
       },
       200, "welcome", 1},
      {"answered later from another thread",
       [](CefRefPtr<CefAuthCallback> cb) {
         // Holding cb in the detached thread keeps the callback alive until it answers, after
         // on_auth has already returned true.
         std::thread([cb] { cb->Continue("pupil", "secret"); }).detach();
         return true;
       },
       200, "welcome", 1},
      {"wrong password, then cancelled",
       [&wrong_tries](CefRefPtr<CefAuthCallback> cb) {
         if (wrong_tries++ == 0)
           cb->Continue("pupil", "wrong");
         else
           cb->Cancel();
         return true;
       },
       401, "who are you", 2},
      {"accepted but dropped unanswered", [](CefRefPtr<CefAuthCallback>) { return true; }, 401,
       "who are you", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CefRefPtr<RecordingClient> client = new RecordingClient;
    client->on_auth = c.answer;
    ASSERT_TRUE(CefURLRequest::Create(Get(loopback.Url("/private")), client.get(), nullptr));
    ASSERT_TRUE(PumpUntil([&] { return client->done(); }));
    // Even a declined or cancelled challenge completes as success, with the 401 and its own body
    // as the answer.
    EXPECT_EQ(client->status, UR_SUCCESS);
    EXPECT_EQ(client->response->GetStatus(), c.status);
    EXPECT_EQ(client->body, c.body) << "the challenge's own body is not mixed in";
    ASSERT_EQ(client->auth_asked.size(), c.questions);
    EXPECT_FALSE(client->auth_asked[0].is_proxy);
    EXPECT_EQ(client->auth_asked[0].host, "127.0.0.1");
    EXPECT_EQ(client->auth_asked[0].realm, "school");
    // Reported in lower case, although the server wrote "Basic".
    EXPECT_EQ(client->auth_asked[0].scheme, "basic");
    // A repeated challenge still ends in exactly one completion.
    EXPECT_EQ(client->completions, 1);
  }
}

}  // namespace
