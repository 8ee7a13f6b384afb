/*
 * Connects to the crash generation server over a local sequenced-packet socket and registers with
 * this process's pid. It then checks that the server's reply names the peer's pid. Each dump
 * request, from the crash callback or from RequestDumpOfThisThread, sends a crash context together
 * with the write end of a fresh pipe. It then waits, within a bound, for one answer byte on the
 * read end. Register must succeed before InstallCrashHandler, RequestDumpOfThisThread or
 * RequestUpload. Disconnect, also run by the destructor, removes the handler before closing the
 * socket.
 */
#include "crash_report/crashkit/crash_generation_client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "client/linux/handler/exception_handler.h"
#include "client/linux/handler/minidump_descriptor.h"
#include "crash_report/crashkit/pipe_path.h"
#include "crash_report/crashkit/wire.h"
#include "google_breakpad/common/minidump_exception_linux.h"
#include "platform/deadline.h"
#include "platform/local_socket.h"
#include "platform/socket_peer.h"

#ifndef PR_SET_PTRACER
// Defined here for system headers that lack it.
#define PR_SET_PTRACER 0x59616d61
#endif

namespace crashkit {
namespace {

// Bounds the connect (while the server's queue is full) and, again, the
// wait for the answer to a registration.
constexpr int kReplyWaitMs = 10000;

bool SendAll(int fd, const uint8_t* data, size_t size) {
  if (size == 0) return false;
  ssize_t n;
  do {
    n = ::send(fd, data, size, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  // Only a send of the whole size counts; a size of 0 fails without sending.
  return n == static_cast<ssize_t>(size);
}

// Waits (bounded) for the server's answer to a registration.
bool ReceiveRegistered(int fd, uint32_t* server_pid) {
  pollfd p{fd, POLLIN, 0};
  if (platform::PollUntil(&p, 1,
                          platform::Deadline::After(std::chrono::milliseconds(kReplyWaitMs))) <= 0)
    return false;
  uint8_t reply[kMaxMessageSize + 1];
  ssize_t n;
  do {
    n = ::recv(fd, reply, sizeof reply, 0);
  } while (n < 0 && errno == EINTR);
  Message message;
  if (n <= 0 || !ParseMessage(reply, static_cast<size_t>(n), &message, nullptr) ||
      message.type != MessageType::kRegistered) {
    return false;
  }
  *server_pid = message.value;
  return true;
}

}  // namespace

CrashGenerationClient::CrashGenerationClient(const std::string& pipe_name)
    : pipe_name_(pipe_name) {}

CrashGenerationClient::~CrashGenerationClient() { Disconnect(); }

bool CrashGenerationClient::Register() {
  if (fd_ >= 0) return true;
  const int fd = platform::ConnectLocalSocket(
      PipeSocketAddress(pipe_name_), SOCK_SEQPACKET,
      platform::Deadline::After(std::chrono::milliseconds(kReplyWaitMs)));
  if (fd < 0) return false;
  uint8_t message[kMaxMessageSize];
  const size_t size = WriteRegister(message, sizeof message, static_cast<uint32_t>(::getpid()));
  platform::PeerIdentity server;
  uint32_t server_pid = 0;
  // The checks run in order. The peer must run as this effective user before anything is sent, and
  // the pid in the reply must match the pid the socket reports for the peer.
  if (!platform::PeerIsUser(fd, ::geteuid(), &server) || !SendAll(fd, message, size) ||
      !ReceiveRegistered(fd, &server_pid) || server_pid != static_cast<uint32_t>(server.pid)) {
    ::close(fd);
    return false;
  }
  // Kept only on full success; every failure above closed the socket, so fd_ stays -1.
  fd_ = fd;
  server_pid_ = server.pid;
  return true;
}

void CrashGenerationClient::AllowServerToTrace() const {
  // The kernel refuses the call where no ptrace policy restricts tracers;
  // the server can trace us then anyway.
  ::prctl(PR_SET_PTRACER, server_pid_, 0, 0, 0);
}

bool CrashGenerationClient::RequestDumpOfCrash(const void* crash_context, size_t size,
                                               void* context) {
  auto* client = static_cast<CrashGenerationClient*>(context);
  // Set before the request is sent, so the permission is in place when the server starts on the
  // dump.
  client->AllowServerToTrace();
  client->SendDumpRequest(crash_context, size);
  // Handled either way: the library's own request would wait without bound.
  return true;
}

CrashGenerationClient::DumpAnswer CrashGenerationClient::SendDumpRequest(const void* crash_context,
                                                                         size_t size) const {
  int answer[2];
  // The write end goes to the server with the request; O_CLOEXEC keeps both ends out of any exec.
  if (::pipe2(answer, O_CLOEXEC) != 0) return DumpAnswer::kFailed;
  iovec iov{const_cast<void*>(crash_context), size};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(c), &answer[1], sizeof(int));
  ssize_t sent;
  do {
    sent = ::sendmsg(fd_, &msg, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  ::close(answer[1]);
  DumpAnswer result = DumpAnswer::kFailed;
  if (sent == static_cast<ssize_t>(size)) {
    // Deadline and PollUntil are async-signal-safe.
    pollfd p{answer[0], POLLIN, 0};
    const int r = platform::PollUntil(
        &p, 1, platform::Deadline::After(std::chrono::milliseconds(answer_wait_ms_)));
    if (r == 0) result = DumpAnswer::kUnanswered;
    if (r > 0) {
      uint8_t byte = 0;
      ssize_t n;
      do {
        n = ::read(answer[0], &byte, 1);
      } while (n < 0 && errno == EINTR);
      // Any byte other than kDumpWritten gives kFailed. So does end-of-file, which comes when the
      // server closed the pipe without writing.
      result = n == 1 && byte == kDumpWritten ? DumpAnswer::kWritten : DumpAnswer::kFailed;
    }
  }
  ::close(answer[0]);
  return result;
}

bool CrashGenerationClient::InstallCrashHandler() {
  if (fd_ < 0) return false;
  if (handler_) return true;
  // The descriptor's folder is unused: the server writes the dumps.
  handler_ = std::make_unique<google_breakpad::ExceptionHandler>(
      google_breakpad::MinidumpDescriptor("."), nullptr, nullptr, this, true, fd_);
  handler_->set_crash_handler(&CrashGenerationClient::RequestDumpOfCrash);
  return true;
}

// Not inlined: the context is taken in this frame, which the dump shows as
// the requesting thread's top.
__attribute__((noinline)) CrashGenerationClient::DumpAnswer
CrashGenerationClient::RequestDumpOfThisThread() {
  if (fd_ < 0) return DumpAnswer::kFailed;
  ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
  AllowServerToTrace();
  // The crash context the exception handler would make for a dump
  // without a crash.
  google_breakpad::ExceptionHandler::CrashContext context;
  std::memset(&context, 0, sizeof context);
  // getcontext captures this frame's registers. The float state is then copied from the buffer
  // that fpregs points to, and the captured instruction pointer stands as the fault address.
  if (::getcontext(&context.context) != 0) return DumpAnswer::kFailed;
#if defined(__x86_64__)
  std::memcpy(&context.float_state, context.context.uc_mcontext.fpregs, sizeof context.float_state);
  context.siginfo.si_addr = reinterpret_cast<void*>(context.context.uc_mcontext.gregs[REG_RIP]);
#else
#error "the crash context of a requested dump is made for x86-64 only"
#endif
  context.tid = static_cast<pid_t>(::syscall(SYS_gettid));
  context.siginfo.si_signo = MD_EXCEPTION_CODE_LIN_DUMP_REQUESTED;
  return SendDumpRequest(&context, sizeof context);
}

bool CrashGenerationClient::RequestUpload(uint32_t crash_id) {
  if (fd_ < 0) return false;
  uint8_t message[kMaxMessageSize];
  return SendAll(fd_, message, WriteUploadRequest(message, sizeof message, crash_id));
}

void CrashGenerationClient::Disconnect() {
  handler_.reset();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  server_pid_ = 0;
}

}  // namespace crashkit
