#ifndef TESTING_SUPPORT_REFUSING_PORT_H_
#define TESTING_SUPPORT_REFUSING_PORT_H_

#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "testing/support/loopback_port.h"

namespace testing_support {

// A loopback TCP port that refuses connections: bound, never listening, so
// no other test can take it while this object lives.
class RefusingPort {
 public:
  RefusingPort()
      : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), port_(BindLoopbackPort(fd_)) {}
  ~RefusingPort() { close(fd_); }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

  int port() const { return port_; }
  std::string Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string Url() const { return Origin() + "/x"; }

 private:
  const int fd_;
  const int port_;
};

}  // namespace testing_support

#endif  // TESTING_SUPPORT_REFUSING_PORT_H_
