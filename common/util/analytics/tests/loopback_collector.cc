/*
 * An HTTP collector on the loopback interface for tests, which records each POST and can answer
 * with a chosen status, hold its answer until released, or run a hook before answering. Tests read
 * back the raw requests, or the decoded batches sent to `/sa`. One mutex guards the recorded
 * requests, the status, the stall flag and the hook; two condition variables signal a new request
 * and a release.
 */
#include "common/util/analytics/tests/loopback_collector.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>

namespace analytics_test {
namespace {

// A body must look like `data_list=<value>&gzip=1`, where the value is percent-encoded base64 of
// gzip data.
constexpr char kPrefix[] = "data_list=";
constexpr char kSuffix[] = "&gzip=1";
// A stalled answer never waits longer than this, so a broken test cannot
// hang the run.
constexpr auto kStallCap = std::chrono::seconds(20);

std::string Gunzip(const std::string& data) {
  z_stream stream{};
  // In zlib, window bits of 15 + 16 select gzip decoding rather than a raw zlib stream.
  if (inflateInit2(&stream, 15 + 16) != Z_OK) return "";
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  std::string out;
  int ret;
  do {
    char buf[16384];
    stream.next_out = reinterpret_cast<Bytef*>(buf);
    stream.avail_out = sizeof(buf);
    // The loop runs until inflate stops returning Z_OK; it must end at Z_STREAM_END with all input
    // used, or the test fails.
    ret = inflate(&stream, Z_NO_FLUSH);
    out.append(buf, sizeof(buf) - stream.avail_out);
  } while (ret == Z_OK);
  inflateEnd(&stream);
  EXPECT_EQ(ret, Z_STREAM_END) << "not a complete gzip stream";
  EXPECT_EQ(stream.avail_in, 0u) << "bytes after the gzip stream";
  return out;
}

}  // namespace

LoopbackCollector::LoopbackCollector() {
  // The handler runs on a server thread for every POST to either path.
  auto handle = [this](const httplib::Request& req, httplib::Response& res,
                       const httplib::ContentReader& reader) {
    ReceivedRequest received;
    received.path = req.path;
    received.user_agent = req.get_header_value("User-Agent");
    received.content_type = req.get_header_value("Content-Type");
    reader([&](const char* data, size_t size) {
      received.body.append(data, size);
      return true;
    });
    std::function<void()> hook;
    int status;
    {
      // The request is recorded and announced before any stall, so WaitForRequests returns while
      // the sender is still blocked.
      std::unique_lock<std::mutex> lock(mutex_);
      requests_.push_back(received);
      arrived_cv_.notify_all();
      hook = on_request_;
      // The stall ends on Release or after kStallCap. The status is read afterwards, so a status
      // set during the stall applies.
      if (stall_) released_cv_.wait_for(lock, kStallCap, [this] { return released_; });
      status = status_;
    }
    // The hook runs outside the lock, after the stall and before the answer, so it can act on a
    // send that is still waiting for its reply.
    if (hook) hook();
    res.status = status;
    // Only a 302 gets a Location header; it points at `/elsewhere`, which records any request made
    // there.
    if (status == 302) res.set_header("Location", "/elsewhere");
    res.set_content("ok", "text/plain");
  };
  server_.server().Post("/sa", handle);
  server_.server().Post("/elsewhere", handle);
  server_.Start();
}

// A stalled handler goes before the server's stop waits for it.
LoopbackCollector::~LoopbackCollector() { Release(); }

std::string LoopbackCollector::url() const { return server_.Url("/sa"); }

void LoopbackCollector::set_status(int status) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_ = status;
}

void LoopbackCollector::set_stall(bool stall) {
  std::lock_guard<std::mutex> lock(mutex_);
  stall_ = stall;
  // Clears any earlier release, so a new stall really holds until the next Release.
  released_ = false;
}

void LoopbackCollector::Release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
  }
  released_cv_.notify_all();
}

void LoopbackCollector::set_on_request(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  on_request_ = std::move(hook);
}

std::vector<ReceivedRequest> LoopbackCollector::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

// Returns false if `count` requests have not arrived within 60 seconds.
bool LoopbackCollector::WaitForRequests(size_t count) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return arrived_cv_.wait_for(lock, std::chrono::seconds(60),
                              [&] { return requests_.size() >= count; });
}

std::vector<std::string> LoopbackCollector::batches() const {
  std::vector<std::string> out;
  for (const auto& request : requests()) {
    // Requests to `/elsewhere` are left out, so a followed redirect would not show up as a batch.
    if (request.path == "/sa") out.push_back(DecodeRequestBody(request.body));
  }
  return out;
}

std::string DecodeRequestBody(const std::string& body) {
  const std::string prefix = kPrefix;
  const std::string suffix = kSuffix;
  if (body.size() < prefix.size() + suffix.size() || body.compare(0, prefix.size(), prefix) != 0 ||
      body.compare(body.size() - suffix.size(), suffix.size(), suffix) != 0) {
    ADD_FAILURE() << "unexpected body shape: " << body.substr(0, 80);
    return "";
  }
  const std::string encoded =
      body.substr(prefix.size(), body.size() - prefix.size() - suffix.size());
  // Only unreserved characters and `%` may remain, which means base64's `+`, `/` and `=` must have
  // been percent-encoded.
  for (char c : encoded) {
    const bool allowed =
        g_ascii_isalnum(c) || c == '%' || c == '-' || c == '.' || c == '_' || c == '~';
    if (!allowed) {
      ADD_FAILURE() << "byte left unescaped: " << c;
      return "";
    }
  }
  // Returns null on a malformed escape.
  gchar* base64 = g_uri_unescape_string(encoded.c_str(), nullptr);
  if (!base64) {
    ADD_FAILURE() << "bad percent-encoding";
    return "";
  }
  gsize size = 0;
  guchar* gz = g_base64_decode(base64, &size);
  g_free(base64);
  std::string compressed(reinterpret_cast<char*>(gz), size);
  g_free(gz);
  return Gunzip(compressed);
}

}  // namespace analytics_test
