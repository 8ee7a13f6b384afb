// How much of an answer may wait in the creating thread's queue: a thread
// that does not run for a while finds at most the window there, and the
// answer still arrives whole once it runs.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "include/cef_urlrequest.h"
#include "libcef/urlrequest/download_window.h"
#include "recording_client.h"
#include "testing/support/loopback_http_server.h"
#include "testing/support/wait_until.h"
#include "url_request_test_util.h"

namespace {

using cef_net_internal::DownloadQueueStats;
using cef_net_internal::GetDownloadQueueStats;
using cef_net_internal::kMaxQueuedDownloadBytes;
using testing_support::LoopbackHttpServer;

// What libcurl hands over at once is small next to this.
constexpr int64_t kChunkSlack = 256 * 1024;

char PayloadByte(size_t i) { return static_cast<char>((i * 31 + i / 65536) & 0xff); }

// An answer of `size` bytes made as it is sent, so the server holds none of it.
void ServePayload(httplib::Response& res, size_t size, int status = 200) {
  res.status = status;
  res.set_content_provider(size, "application/octet-stream",
                           [](size_t offset, size_t length, httplib::DataSink& sink) {
                             std::string piece(std::min<size_t>(length, 64 * 1024), '\0');
                             for (size_t i = 0; i < piece.size(); ++i)
                               piece[i] = PayloadByte(offset + i);
                             return sink.write(piece.data(), piece.size());
                           });
}

bool IsPayload(const std::string& body, size_t size) {
  if (body.size() != size) return false;
  for (size_t i = 0; i < size; ++i) {
    if (body[i] != PayloadByte(i)) return false;
  }
  return true;
}

// Waits without running the UI thread's tasks: the creating thread is busy.
bool WaitWithoutPumping(const std::function<bool()>& done) {
  return testing_support::WaitUntil(done, std::chrono::seconds(20), std::chrono::milliseconds(1));
}

TEST_F(UrlRequestTest, BusyCreatingThreadPausesTheTransferAndGetsEverythingLater) {
  constexpr size_t kSize = 32 * 1024 * 1024;
  std::atomic<bool> asked{false};
  LoopbackHttpServer loopback;
  loopback.server().Get("/big", [&asked](const httplib::Request&, httplib::Response& res) {
    asked = true;
    ServePayload(res, kSize);
  });
  loopback.Start();

  const DownloadQueueStats before = GetDownloadQueueStats();
  CefRefPtr<RecordingClient> client = new RecordingClient;
  ASSERT_TRUE(CefURLRequest::Create(Get(loopback.Url("/big")), client.get(), nullptr));
  // The transfer starts from the creating thread (after its cookie look-up).
  ASSERT_TRUE(PumpUntil([&] { return asked.load(); }));
  // Unbounded, the worker would queue the whole answer; bounded, it stops.
  ASSERT_TRUE(WaitWithoutPumping([&] {
    const DownloadQueueStats now = GetDownloadQueueStats();
    return now.pauses > before.pauses || now.queued > 4 * int64_t{kMaxQueuedDownloadBytes};
  }));
  EXPECT_GT(GetDownloadQueueStats().pauses, before.pauses);
  EXPECT_LE(GetDownloadQueueStats().queued, int64_t{kMaxQueuedDownloadBytes} + kChunkSlack);

  ASSERT_TRUE(PumpUntil([&] { return client->done(); }, 60000));
  EXPECT_EQ(client->status, UR_SUCCESS);
  EXPECT_TRUE(IsPayload(client->body, kSize)) << client->body.size() << " bytes";
  const DownloadQueueStats after = GetDownloadQueueStats();
  EXPECT_EQ(after.queued, 0);
  EXPECT_LE(after.peak, int64_t{kMaxQueuedDownloadBytes} + kChunkSlack);
  EXPECT_FALSE(client->off_thread_call);
}

// The client is asked when the challenge arrives: a challenge whose body is
// larger than the window would otherwise wait for an end that never comes.
TEST_F(UrlRequestTest, LargeChallengeBodyDoesNotStallTheQuestion) {
  constexpr size_t kSize = 8 * 1024 * 1024;
  LoopbackHttpServer loopback;
  loopback.server().Get("/private", [](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Authorization") == "Basic cHVwaWw6c2VjcmV0") {  // pupil:secret
      res.set_content("welcome", "text/plain");
      return;
    }
    res.set_header("WWW-Authenticate", "Basic realm=\"school\"");
    ServePayload(res, kSize, 401);
  });
  loopback.Start();

  struct Case {
    const char* name;
    bool answer;
    int status;
  };
  for (const Case& c : {Case{"declined", false, 401}, Case{"answered", true, 200}}) {
    SCOPED_TRACE(c.name);
    CefRefPtr<RecordingClient> client = new RecordingClient;
    CefRefPtr<CefAuthCallback> kept;
    client->on_auth = [&](CefRefPtr<CefAuthCallback> callback) {
      kept = callback;
      return true;
    };
    ASSERT_TRUE(CefURLRequest::Create(Get(loopback.Url("/private")), client.get(), nullptr));
    ASSERT_TRUE(PumpUntil([&] { return kept != nullptr; }));
    // The body fills the window meanwhile; the transfer waits for the answer.
    ASSERT_TRUE(PumpUntil(
        [&] { return GetDownloadQueueStats().queued >= int64_t{kMaxQueuedDownloadBytes} / 2; }));
    if (c.answer) {
      kept->Continue("pupil", "secret");
    } else {
      kept->Cancel();
    }
    ASSERT_TRUE(PumpUntil([&] { return client->done(); }, 60000));
    EXPECT_EQ(client->status, UR_SUCCESS);
    EXPECT_EQ(client->response->GetStatus(), c.status);
    if (c.answer) {
      EXPECT_EQ(client->body, "welcome");
    } else {
      EXPECT_TRUE(IsPayload(client->body, kSize)) << client->body.size() << " bytes";
    }
    EXPECT_EQ(client->auth_asked.size(), 1u);
    EXPECT_EQ(GetDownloadQueueStats().queued, 0);
  }
}

}  // namespace
