#include "testing/support/hang_up_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include "testing/support/loopback_port.h"

namespace testing_support {

HangUpServer::HangUpServer()
    : listen_fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)),
      port_(BindLoopbackPort(listen_fd_)) {
  listen(listen_fd_, 4);
  thread_ = std::thread([this] {
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    std::string head;
    char buffer[4096];
    // Stops at the blank line that ends the head, or at end of stream or a read error.
    while (head.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = read(fd, buffer, sizeof(buffer));
      if (n <= 0) break;
      head.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
  });
}

HangUpServer::~HangUpServer() {
  shutdown(listen_fd_, SHUT_RDWR);  // wakes the accept when no request came
  thread_.join();
  close(listen_fd_);
}

}  // namespace testing_support
