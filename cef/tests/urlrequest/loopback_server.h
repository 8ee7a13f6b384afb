#ifndef CEF_TESTS_URLREQUEST_LOOPBACK_SERVER_H_
#define CEF_TESTS_URLREQUEST_LOOPBACK_SERVER_H_

#include <httplib.h>

#include <string>
#include <thread>

// An HTTP server on 127.0.0.1 in the test process. Add handlers through
// server(), then Start().
class LoopbackServer {
 public:
  LoopbackServer() = default;
  ~LoopbackServer() {
    if (thread_.joinable()) {
      server_.stop();
      thread_.join();
    }
  }

  httplib::Server& server() { return server_; }

  void Start() {
    // One request per connection: an idle kept-alive connection would hold
    // up stop() until the server's keep-alive timeout.
    server_.set_keep_alive_max_count(1);
    // Bound and listening before the thread starts: connections queue until it accepts.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() only stops a server that is running: one stopped before its
    // thread got going would keep the destructor's join waiting forever.
    while (!server_.is_running()) std::this_thread::yield();
  }

  std::string Url(const std::string& path) const { return UrlAt("127.0.0.1", path); }
  // The server under another name of the loopback host, such as
  // "a.localhost" (every "*.localhost" name is the loopback host).
  std::string UrlAt(const std::string& host, const std::string& path) const {
    return "http://" + host + ":" + std::to_string(port_) + path;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

#endif  // CEF_TESTS_URLREQUEST_LOOPBACK_SERVER_H_
