#include "common/util/analytics/tests/loopback_collector.h"

#include <arpa/inet.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>

namespace analytics_test {
namespace {

constexpr char kPrefix[] = "data_list=";
constexpr char kSuffix[] = "&gzip=1";
// A stalled answer never waits longer than this, so a broken test cannot
// hang the run.
constexpr auto kStallCap = std::chrono::seconds(20);

int BoundPort(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof(addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

int ListenOnLoopback() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, 4) != 0) {
    ADD_FAILURE() << "cannot listen on loopback";
  }
  return fd;
}

std::string Gunzip(const std::string& data) {
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK) return "";
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  std::string out;
  int ret;
  do {
    char buf[16384];
    stream.next_out = reinterpret_cast<Bytef*>(buf);
    stream.avail_out = sizeof(buf);
    ret = inflate(&stream, Z_NO_FLUSH);
    out.append(buf, sizeof(buf) - stream.avail_out);
  } while (ret == Z_OK);
  inflateEnd(&stream);
  EXPECT_EQ(ret, Z_STREAM_END) << "not a complete gzip stream";
  EXPECT_EQ(stream.avail_in, 0u) << "bytes after the gzip stream";
  return out;
}

}  // namespace

LoopbackCollector::LoopbackCollector() : server_(std::make_unique<httplib::Server>()) {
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
      std::unique_lock<std::mutex> lock(mutex_);
      requests_.push_back(received);
      hook = on_request_;
      if (stall_) released_cv_.wait_for(lock, kStallCap, [this] { return released_; });
      status = status_;
    }
    if (hook) hook();
    res.status = status;
    if (status == 302) res.set_header("Location", "/elsewhere");
    res.set_content("ok", "text/plain");
  };
  server_->Post("/sa", handle);
  server_->Post("/elsewhere", handle);
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::yield();
}

LoopbackCollector::~LoopbackCollector() {
  Release();
  server_->stop();
  thread_.join();
}

std::string LoopbackCollector::url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/sa";
}

void LoopbackCollector::set_status(int status) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_ = status;
}

void LoopbackCollector::set_stall(bool stall) {
  std::lock_guard<std::mutex> lock(mutex_);
  stall_ = stall;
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

std::vector<std::string> LoopbackCollector::batches() const {
  std::vector<std::string> out;
  for (const auto& request : requests()) {
    if (request.path == "/sa") out.push_back(DecodeRequestBody(request.body));
  }
  return out;
}

SilentCollector::SilentCollector() : listen_fd_(ListenOnLoopback()), port_(BoundPort(listen_fd_)) {
  thread_ = std::thread([this] {
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    // Read up to the end of the request head, then hang up.
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = read(fd, buf, sizeof(buf));
      if (n <= 0) break;
      head.append(buf, static_cast<size_t>(n));
    }
    close(fd);
  });
}

SilentCollector::~SilentCollector() {
  shutdown(listen_fd_, SHUT_RDWR);  // wakes accept when no request came
  thread_.join();
  close(listen_fd_);
}

std::string SilentCollector::url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/sa";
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
  for (char c : encoded) {
    const bool allowed = g_ascii_isalnum(c) || c == '%' || c == '-' || c == '.' || c == '_' ||
                         c == '~';
    if (!allowed) {
      ADD_FAILURE() << "byte left unescaped: " << c;
      return "";
    }
  }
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

int UnusedLoopbackPort() {
  int fd = ListenOnLoopback();
  int port = BoundPort(fd);
  close(fd);
  return port;
}

}  // namespace analytics_test
