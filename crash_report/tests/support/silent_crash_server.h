/*
 * Plays the server side of a crash pipe on a SOCK_SEQPACKET local socket with a backlog of 1, so
 * the test decides every reply. Register accepts one client, reads its first message and replies
 * with a registered message carrying this process's pid. TakeDumpRequest then receives a message
 * the size of a crash context with a descriptor attached and keeps both, and Answer writes a
 * single byte to that descriptor when the test chooses. Calls must come in that order, since each
 * step uses the descriptor the previous one stored. Each wait is a 20-second poll, so a silent
 * client gives false instead of a hang.
 */
#ifndef CRASH_REPORT_TESTS_SUPPORT_SILENT_CRASH_SERVER_H_
#define CRASH_REPORT_TESTS_SUPPORT_SILENT_CRASH_SERVER_H_

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/linux/handler/exception_handler.h"
#include "crash_report/crashkit/pipe_path.h"
#include "crash_report/crashkit/wire.h"
#include "platform/local_socket.h"

// The server end of a crash pipe, played by the test: it registers one
// client and takes its dump request, and answers nothing on its own.
class SilentCrashServer {
 public:
  explicit SilentCrashServer(const std::string& pipe_name)
      : listener_(platform::LocalListener::Listen(crashkit::PipeSocketAddress(pipe_name),
                                                  SOCK_SEQPACKET, 1)) {}
  ~SilentCrashServer() {
    for (int fd : {connection_, answer_fd_}) {
      if (fd >= 0) ::close(fd);
    }
  }

  bool listening() const { return listener_.listening(); }

  // Accepts one client and registers it (bounded wait).
  bool Register() {
    if (!Readable(listener_.fd())) return false;
    connection_ = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    uint8_t buf[crashkit::kMaxMessageSize];
    // The first message's content is not checked: any message received counts as the registration
    // request.
    if (connection_ < 0 || !Readable(connection_) || ::recv(connection_, buf, sizeof buf, 0) <= 0) {
      return false;
    }
    const size_t n = crashkit::WriteRegistered(buf, sizeof buf, static_cast<uint32_t>(::getpid()));
    // MSG_NOSIGNAL turns a closed peer into a failed send instead of SIGPIPE; a short send also
    // counts as failure.
    return ::send(connection_, buf, n, MSG_NOSIGNAL) == static_cast<ssize_t>(n);
  }

  // Takes the client's dump request and keeps its answer descriptor open
  // (bounded wait).
  bool TakeDumpRequest() {
    if (!Readable(connection_)) return false;
    context_.assign(sizeof(google_breakpad::ExceptionHandler::CrashContext), 0);
    iovec iov{context_.data(), context_.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    // Only a message of exactly the context's size is accepted; MSG_CMSG_CLOEXEC marks the
    // received descriptor close-on-exec.
    if (::recvmsg(connection_, &msg, MSG_CMSG_CLOEXEC) != static_cast<ssize_t>(context_.size())) {
      return false;
    }
    const cmsghdr* c = CMSG_FIRSTHDR(&msg);
    // The first control header must carry SCM_RIGHTS; its first descriptor becomes the answer
    // channel, which the destructor closes.
    if (!c || c->cmsg_type != SCM_RIGHTS) return false;
    std::memcpy(&answer_fd_, CMSG_DATA(c), sizeof answer_fd_);
    return true;
  }

  const std::vector<uint8_t>& context() const { return context_; }

  // Before TakeDumpRequest succeeds, answer_fd_ is -1, so the write fails and this returns false.
  bool Answer(uint8_t answer) { return ::write(answer_fd_, &answer, 1) == 1; }

 private:
  static bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    // poll also reports hang-up or error as ready, so a closed peer passes here and then fails at
    // the recv that follows.
    return fd >= 0 && ::poll(&p, 1, 20000) == 1;
  }

  platform::LocalListener listener_;
  int connection_ = -1;
  int answer_fd_ = -1;
  std::vector<uint8_t> context_;
};

#endif  // CRASH_REPORT_TESTS_SUPPORT_SILENT_CRASH_SERVER_H_
