#ifndef TESTING_SUPPORT_LOOPBACK_PORT_H_
#define TESTING_SUPPORT_LOOPBACK_PORT_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace testing_support {

// Binds `fd`, an IPv4 stream socket, to a port of the kernel's choosing on
// 127.0.0.1; answers the port, or 0 when the bind fails.
inline int BindLoopbackPort(int fd) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return 0;
  socklen_t length = sizeof(address);
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

// A port on 127.0.0.1 that nothing held when asked (bound, then let go), for
// a program under test to listen on. A port that must refuse connections is a
// RefusingPort (testing/support/refusing_port.h).
inline int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int port = BindLoopbackPort(fd);
  close(fd);
  return port;
}

// A port on 127.0.0.1 bound for as long as the object lives, so no other test
// can take it; what it does with connections is up to the kind of port.
class HeldLoopbackPort {
 public:
  HeldLoopbackPort()
      : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), port_(BindLoopbackPort(fd_)) {}
  ~HeldLoopbackPort() { close(fd_); }
  HeldLoopbackPort(const HeldLoopbackPort&) = delete;
  HeldLoopbackPort& operator=(const HeldLoopbackPort&) = delete;

  int port() const { return port_; }
  std::string Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string Url() const { return Origin() + "/x"; }

 protected:
  int fd() const { return fd_; }

 private:
  const int fd_;
  const int port_;
};

}  // namespace testing_support

#endif  // TESTING_SUPPORT_LOOPBACK_PORT_H_
