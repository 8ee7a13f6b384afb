#ifndef CEF_TESTS_CRASH_SILENT_COLLECTOR_H_
#define CEF_TESTS_CRASH_SILENT_COLLECTOR_H_

#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "testing/support/loopback_port.h"

// A crash server on loopback that takes connections (the kernel does, for
// the listening socket) and never answers.
class SilentCollector {
 public:
  SilentCollector()
      : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)),
        port_(testing_support::BindLoopbackPort(fd_)) {
    ::listen(fd_, 16);
  }
  ~SilentCollector() { ::close(fd_); }
  SilentCollector(const SilentCollector&) = delete;
  SilentCollector& operator=(const SilentCollector&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/crash"; }

 private:
  const int fd_;
  const int port_;
};

#endif  // CEF_TESTS_CRASH_SILENT_COLLECTOR_H_
