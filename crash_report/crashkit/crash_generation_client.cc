#include "crash_report/crashkit/crash_generation_client.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "client/linux/handler/exception_handler.h"
#include "client/linux/handler/minidump_descriptor.h"
#include "crash_report/crashkit/pipe_path.h"
#include "crash_report/crashkit/wire.h"
#include "platform/socket_peer.h"

#ifndef PR_SET_PTRACER
#define PR_SET_PTRACER 0x59616d61
#endif

namespace crashkit {
namespace {

constexpr int kReplyWaitMs = 10000;

bool SendAll(int fd, const uint8_t* data, size_t size) {
  if (size == 0) return false;
  ssize_t n;
  do {
    n = ::send(fd, data, size, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(size);
}

// Waits (bounded) for the server's answer to a registration.
bool ReceiveRegistered(int fd, uint32_t* server_pid) {
  pollfd p{fd, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, kReplyWaitMs);
  } while (r < 0 && errno == EINTR);
  if (r <= 0) return false;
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
  const std::string path = SocketPathForPipe(pipe_name_, false);
  if (path.empty()) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  uint8_t message[kMaxMessageSize];
  platform::PeerIdentity server;
  uint32_t server_pid = 0;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      !platform::PeerIsUser(fd, ::geteuid(), &server) ||
      !SendAll(fd, message, WriteRegister(message, sizeof message, static_cast<uint32_t>(::getpid()))) ||
      !ReceiveRegistered(fd, &server_pid) || server_pid != static_cast<uint32_t>(server.pid)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  server_pid_ = server.pid;
  return true;
}

bool CrashGenerationClient::AllowServerToTrace(const void*, size_t, void* context) {
  // The kernel refuses the call where no ptrace policy restricts tracers;
  // the server can trace us then anyway.
  ::prctl(PR_SET_PTRACER, static_cast<CrashGenerationClient*>(context)->server_pid_, 0, 0, 0);
  return false;  // not handled here: the handler goes on to ask for the dump
}

void CrashGenerationClient::MakeHandler(bool install) {
  handler_.reset();
  // The descriptor's folder is unused: the server writes the dumps.
  handler_ = std::make_unique<google_breakpad::ExceptionHandler>(
      google_breakpad::MinidumpDescriptor("."), nullptr, nullptr, this, install, fd_);
  handler_->set_crash_handler(&CrashGenerationClient::AllowServerToTrace);
  handler_installed_ = install;
}

bool CrashGenerationClient::InstallCrashHandler() {
  if (fd_ < 0) return false;
  if (!handler_installed_) MakeHandler(true);
  return true;
}

bool CrashGenerationClient::RequestDumpOfThisThread() {
  if (fd_ < 0) return false;
  if (!handler_) MakeHandler(false);
  AllowServerToTrace(nullptr, 0, this);
  return handler_->WriteMinidump();
}

bool CrashGenerationClient::RequestUpload(uint32_t crash_id) {
  if (fd_ < 0) return false;
  uint8_t message[kMaxMessageSize];
  return SendAll(fd_, message, WriteUploadRequest(message, sizeof message, crash_id));
}

void CrashGenerationClient::Disconnect() {
  handler_.reset();
  handler_installed_ = false;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  server_pid_ = 0;
}

}  // namespace crashkit
