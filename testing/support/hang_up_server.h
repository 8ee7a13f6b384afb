#ifndef TESTING_SUPPORT_HANG_UP_SERVER_H_
#define TESTING_SUPPORT_HANG_UP_SERVER_H_

#include <string>
#include <thread>

namespace testing_support {

// A listener on 127.0.0.1 that takes one connection, reads the request's head
// and hangs up without an answer.
class HangUpServer {
 public:
  HangUpServer();
  ~HangUpServer();
  HangUpServer(const HangUpServer&) = delete;
  HangUpServer& operator=(const HangUpServer&) = delete;

  int port() const { return port_; }
  std::string Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string Url() const { return Origin() + "/x"; }

 private:
  int listen_fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace testing_support

#endif  // TESTING_SUPPORT_HANG_UP_SERVER_H_
