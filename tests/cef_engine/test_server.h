#ifndef TESTS_CEF_ENGINE_TEST_SERVER_H_
#define TESTS_CEF_ENGINE_TEST_SERVER_H_

#include <httplib.h>

#include <string>
#include <thread>

// The pages of the engine test, served on loopback from a thread of its own.
class TestServer {
 public:
  TestServer();
  ~TestServer();

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// A loopback port nothing listens on (bound once, then closed).
int UnusedPort();

#endif  // TESTS_CEF_ENGINE_TEST_SERVER_H_
