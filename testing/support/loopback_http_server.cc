#include "testing/support/loopback_http_server.h"

#include <utility>

namespace testing_support {

LoopbackHttpServer::LoopbackHttpServer(std::string host) : host_(std::move(host)) {
  server_.set_keep_alive_max_count(1);
}

LoopbackHttpServer::~LoopbackHttpServer() {
  if (!thread_.joinable()) return;
  server_.stop();
  thread_.join();
}

bool LoopbackHttpServer::Start() {
  // Bound and listening before the thread starts: connections queue until it
  // accepts them.
  port_ = server_.bind_to_any_port(host_);
  if (port_ <= 0) return false;
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // stop() only stops a server that runs: one stopped before its thread got
  // going would listen on, and the join would wait forever.
  while (!server_.is_running()) std::this_thread::yield();
  return true;
}

}  // namespace testing_support
