#ifndef TESTING_SUPPORT_LOOPBACK_HTTP_SERVER_H_
#define TESTING_SUPPORT_LOOPBACK_HTTP_SERVER_H_

#include <httplib.h>

#include <string>
#include <thread>
#include <utility>

namespace testing_support {

// An HTTP server in the test process on a loopback address, on a port the
// kernel picks, answering from a thread of its own. Routes and settings go on
// server() before Start(); the destructor stops the server and joins its
// thread. Declare it after whatever its handlers use, so it goes first.
//
// It answers one request per connection: a kept-alive connection the client
// leaves idle would otherwise hold up the stop. Header-only, so a test that
// links cpp-httplib alone can use it. `Server` is httplib's plain or TLS
// server (LoopbackHttpServer, LoopbackHttpsServer).
template <class Server>
class LoopbackServer {
 public:
  // `host` is the address to listen on: "127.0.0.1", or another loopback
  // address such as "127.0.0.2"; `scheme` names the server's URLs;
  // `server_args` go to the server's constructor.
  template <class... Args>
  LoopbackServer(std::string host, std::string scheme, Args&&... server_args)
      : host_(std::move(host)),
        scheme_(std::move(scheme)),
        server_(std::forward<Args>(server_args)...) {
    server_.set_keep_alive_max_count(1);
  }
  ~LoopbackServer() {
    if (!thread_.joinable()) return;
    server_.stop();
    thread_.join();
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  Server& server() { return server_; }

  // Binds a port and returns once the server accepts connections; false (and
  // nothing runs) when the address cannot be bound. Call once.
  bool Start() {
    // Bound and listening before the thread starts: connections queue until
    // it accepts them.
    port_ = server_.bind_to_any_port(host_);
    if (port_ <= 0) return false;
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() only stops a server that runs: one stopped before its thread got
    // going would listen on, and the join would wait forever.
    while (!server_.is_running()) std::this_thread::yield();
    return true;
  }

  int port() const { return port_; }
  // "<scheme>://<host>:<port>"
  std::string Origin() const { return OriginAt(host_); }
  std::string Url(const std::string& path) const { return Origin() + path; }
  // The server under another name of its host, such as "a.localhost" (every
  // "*.localhost" name is the loopback host).
  std::string UrlAt(const std::string& host, const std::string& path) const {
    return OriginAt(host) + path;
  }

 private:
  std::string OriginAt(const std::string& host) const {
    return scheme_ + "://" + host + ":" + std::to_string(port_);
  }

  const std::string host_;
  const std::string scheme_;
  Server server_;
  int port_ = -1;
  std::thread thread_;
};

class LoopbackHttpServer : public LoopbackServer<httplib::Server> {
 public:
  explicit LoopbackHttpServer(std::string host = "127.0.0.1")
      : LoopbackServer(std::move(host), "http") {}
};

// The same over TLS with the certificate and key in the given PEM files.
class LoopbackHttpsServer : public LoopbackServer<httplib::SSLServer> {
 public:
  LoopbackHttpsServer(std::string host, const std::string& certificate, const std::string& key)
      : LoopbackServer(std::move(host), "https", certificate.c_str(), key.c_str()) {}
};

}  // namespace testing_support

#endif  // TESTING_SUPPORT_LOOPBACK_HTTP_SERVER_H_
