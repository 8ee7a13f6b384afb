#ifndef TESTING_SUPPORT_SILENT_PORT_H_
#define TESTING_SUPPORT_SILENT_PORT_H_

#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "testing/support/loopback_port.h"

namespace testing_support {

// A loopback TCP port that takes connections (the kernel does, for the
// listening socket) and never answers: a client waits there until its own
// bounds end the transfer.
class SilentPort {
 public:
  SilentPort() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), port_(BindLoopbackPort(fd_)) {
    listen(fd_, 16);
  }
  ~SilentPort() { close(fd_); }
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;

  int port() const { return port_; }
  std::string Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string Url() const { return Origin() + "/x"; }

 private:
  const int fd_;
  const int port_;
};

}  // namespace testing_support

#endif  // TESTING_SUPPORT_SILENT_PORT_H_
