#ifndef TESTS_CEF_ENGINE_TEST_SERVER_H_
#define TESTS_CEF_ENGINE_TEST_SERVER_H_

#include <string>

#include "testing/support/loopback_http_server.h"

// The pages of the engine test, served on loopback from a thread of its own.
class TestServer {
 public:
  TestServer();

  std::string Url(const std::string& path) const { return server_.Url(path); }

 private:
  testing_support::LoopbackHttpServer server_;
};

#endif  // TESTS_CEF_ENGINE_TEST_SERVER_H_
