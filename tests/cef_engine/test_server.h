#ifndef TESTS_CEF_ENGINE_TEST_SERVER_H_
#define TESTS_CEF_ENGINE_TEST_SERVER_H_

#include <atomic>
#include <string>

#include "testing/support/loopback_http_server.h"

// The pages of the engine test, served on loopback from a thread of its own.
class TestServer {
 public:
  TestServer();

  std::string Url(const std::string& path) const { return server_.Url(path); }
  // Requests that reached "/outside", a path no interception pattern takes.
  int outside_requests() const { return outside_requests_; }
  // Requests of any method that reached "/intercept/pass".
  int pass_requests() const { return pass_requests_; }

 private:
  std::atomic<int> outside_requests_{0};
  std::atomic<int> pass_requests_{0};
  testing_support::LoopbackHttpServer server_;  // last: stops before what its handlers use
};

#endif  // TESTS_CEF_ENGINE_TEST_SERVER_H_
