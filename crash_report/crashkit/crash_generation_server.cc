#include "crash_report/crashkit/crash_generation_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "client/linux/handler/exception_handler.h"
#include "client/linux/minidump_writer/minidump_writer.h"
#include "common/linux/guid_creator.h"
#include "crash_report/crashkit/kit_log.h"
#include "crash_report/crashkit/pipe_path.h"
#include "crash_report/crashkit/wire.h"
#include "platform/socket_peer.h"

namespace crashkit {
namespace {

// More clients than this at once are refused, so that no one can use up
// the server's file descriptors.
constexpr size_t kMaxConnections = 64;
// A dump request carries one descriptor; room for a few more shows a
// client that sends more, and those are closed.
constexpr size_t kMaxDescriptors = 8;
constexpr size_t kCrashContextSize = sizeof(google_breakpad::ExceptionHandler::CrashContext);

void CloseFd(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}

void SendPacket(int fd, const uint8_t* data, size_t size) {
  if (size == 0) return;
  while (::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno == EINTR) {
  }
}

// Descriptors that came with a packet; all are closed when it has been
// dealt with. Closing a dump request's descriptor tells its client that the
// dump is done.
class ReceivedDescriptors {
 public:
  ~ReceivedDescriptors() {
    for (int fd : fds_) ::close(fd);
  }
  void Add(int fd) { fds_.push_back(fd); }
  size_t size() const { return fds_.size(); }

 private:
  std::vector<int> fds_;
};

}  // namespace

CrashGenerationServer::CrashGenerationServer(
    const std::string& pipe_name, OnClientConnectedCallback connect_callback,
    void* connect_context, OnClientDumpRequestCallback dump_callback, void* dump_context,
    OnClientExitedCallback exit_callback, void* exit_context,
    OnClientUploadRequestCallback upload_callback, void* upload_context, bool generate_dumps,
    const std::string* dump_path)
    : pipe_name_(pipe_name),
      connect_callback_(connect_callback),
      connect_context_(connect_context),
      dump_callback_(dump_callback),
      dump_context_(dump_context),
      exit_callback_(exit_callback),
      exit_context_(exit_context),
      upload_callback_(upload_callback),
      upload_context_(upload_context),
      generate_dumps_(generate_dumps),
      dump_path_(dump_path ? *dump_path : std::string()) {}

CrashGenerationServer::~CrashGenerationServer() { Shutdown(); }

bool CrashGenerationServer::Start() {
  if (thread_.joinable() || lock_fd_ >= 0) return false;
  socket_path_ = SocketPathForPipe(pipe_name_, true);
  if (socket_path_.empty()) {
    KitLog("crash pipe: no private folder for the socket of %s\n", pipe_name_.c_str());
    return false;
  }
  // The lock decides which server owns the name; the kernel lets it go when
  // the owner ends, however it ends.
  const std::string lock_path = socket_path_ + ".lock";
  lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd_ < 0 || ::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    CloseFd(&lock_fd_);
    return false;
  }
  // A socket left behind by an owner that ended without cleaning up.
  ::unlink(socket_path_.c_str());

  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, socket_path_.c_str(), socket_path_.size() + 1);
  listen_fd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // Every packet then carries its sender's credentials, as the kernel
  // knows them; accepted connections inherit the option.
  const int on = 1;
  if (listen_fd_ < 0 || wake_fd_ < 0 ||
      ::setsockopt(listen_fd_, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
      ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::chmod(socket_path_.c_str(), 0600) != 0 || ::listen(listen_fd_, 16) != 0) {
    KitLog("crash pipe: cannot listen on %s (errno %d)\n", socket_path_.c_str(), errno);
    Shutdown();
    return false;
  }
  receive_buffer_.resize(std::max(kCrashContextSize, kMaxMessageSize));
  acceptor_.emplace();
  thread_ = std::thread([this] { Run(); });
  return true;
}

void CrashGenerationServer::Shutdown() {
  if (thread_.joinable()) {
    const uint64_t one = 1;
    while (::write(wake_fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  for (auto& entry : connections_) ::close(entry.first);
  connections_.clear();
  if (listen_fd_ >= 0) ::unlink(socket_path_.c_str());
  CloseFd(&listen_fd_);
  CloseFd(&wake_fd_);
  CloseFd(&lock_fd_);
  acceptor_.reset();
}

void CrashGenerationServer::Run() {
  std::vector<pollfd> fds;
  int timeout = -1;
  Clock::time_point listen_again;  // the listener rests until then
  for (;;) {
    const Clock::time_point now = Clock::now();
    const bool listening = now >= listen_again;
    int wait = timeout;
    if (!listening) {
      const auto rest = std::chrono::ceil<std::chrono::milliseconds>(listen_again - now).count();
      wait = wait < 0 ? static_cast<int>(rest) : std::min(wait, static_cast<int>(rest));
    }
    fds.clear();
    fds.push_back({wake_fd_, POLLIN, 0});
    // poll passes over a negative descriptor.
    fds.push_back({listening ? listen_fd_ : -1, POLLIN, 0});
    for (const auto& entry : connections_) fds.push_back({entry.first, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), wait) < 0) {
      if (errno == EINTR) continue;
      KitLog("crash pipe: poll failed (errno %d)\n", errno);
      return;
    }
    if (fds[0].revents) return;
    for (size_t i = 2; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      auto it = connections_.find(fds[i].fd);
      if (it == connections_.end()) continue;
      if (!Serve(it->first, &it->second)) {
        Connection gone = it->second;
        connections_.erase(it);
        Close(fds[i].fd, gone);
      }
    }
    if (fds[1].revents && !Accept()) {
      listen_again = Clock::now() + std::chrono::milliseconds(platform::kAcceptBackOffMs);
    }
    // After serving, so a registration that came in time is never judged
    // late because this thread was slow to read it.
    timeout = DropLateConnections();
  }
}

int CrashGenerationServer::DropLateConnections() {
  const Clock::time_point now = Clock::now();
  Clock::time_point next = Clock::time_point::max();
  for (auto it = connections_.begin(); it != connections_.end();) {
    if (it->second.registered) {
      ++it;
    } else if (it->second.register_by <= now) {
      // An idle connection must not hold one of the few places for ever.
      KitLog("crash pipe: dropped client %d: no registration in time\n",
             static_cast<int>(it->second.pid));
      Connection gone = it->second;
      const int fd = it->first;
      it = connections_.erase(it);
      Close(fd, gone);
    } else {
      next = std::min(next, it->second.register_by);
      ++it;
    }
  }
  if (next == Clock::time_point::max()) return -1;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
  return static_cast<int>(std::min<long long>(wait, 60000));
}

bool CrashGenerationServer::Accept() {
  for (;;) {
    const platform::AcceptResult accepted =
        acceptor_->Accept(listen_fd_, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (accepted.outcome == platform::AcceptOutcome::kNoneWaiting) return true;
    if (accepted.outcome == platform::AcceptOutcome::kShed) {
      KitLog("crash pipe: no descriptor left: a waiting client was refused\n");
      continue;
    }
    if (accepted.outcome == platform::AcceptOutcome::kFailed) {
      KitLog("crash pipe: accept failed (errno %d), listening again in %d ms\n", accepted.error,
             platform::kAcceptBackOffMs);
      return false;
    }
    const int fd = accepted.fd;
    // Set again, where a kernel does not pass it on from the listener.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    platform::PeerIdentity peer;
    if (!platform::PeerIsUser(fd, ::geteuid(), &peer)) {
      KitLog("crash pipe: refused a peer of another user\n");
      ::close(fd);
      continue;
    }
    if (connections_.size() >= kMaxConnections) {
      KitLog("crash pipe: refused client %d, too many clients\n", static_cast<int>(peer.pid));
      ::close(fd);
      continue;
    }
    Connection& connection = connections_[fd];
    connection.pid = peer.pid;
    connection.register_by = Clock::now() + register_timeout_;
  }
}

bool CrashGenerationServer::Serve(int fd, Connection* connection) {
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(sizeof(int) * kMaxDescriptors)];
  iovec iov{receive_buffer_.data(), receive_buffer_.size()};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t n;
  do {
    n = ::recvmsg(fd, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  if (n == 0) return false;
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;

  ReceivedDescriptors descriptors;
  pid_t sender = 0;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET) continue;
    if (c->cmsg_type == SCM_RIGHTS) {
      const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (size_t i = 0; i < count; ++i) {
        int received;
        std::memcpy(&received, CMSG_DATA(c) + i * sizeof(int), sizeof received);
        descriptors.Add(received);
      }
    } else if (c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
      ucred credentials;
      std::memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
      sender = credentials.pid;
    }
  }
  if (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) {
    KitLog("crash pipe: dropped client %d: message too large\n", static_cast<int>(connection->pid));
    return false;
  }
  const size_t size = static_cast<size_t>(n);
  if (descriptors.size() > 0 || size == kCrashContextSize) {
    return ServeDumpRequest(*connection, size, sender, descriptors.size());
  }
  return ServeMessage(fd, connection, size);
}

bool CrashGenerationServer::ServeDumpRequest(const Connection& connection, size_t size,
                                             pid_t sender, size_t descriptors) {
  const int pid = static_cast<int>(connection.pid);
  if (!connection.registered) {
    KitLog("crash pipe: dropped client %d: dump request before registration\n", pid);
    return false;
  }
  if (size != kCrashContextSize || descriptors != 1) {
    KitLog("crash pipe: dropped client %d: malformed dump request\n", pid);
    return false;
  }
  // Only the process at the other end is dumped, and only when it asks
  // itself: not a process it handed the connection to, nor one it names.
  if (sender != connection.pid) {
    KitLog("crash pipe: dropped client %d: dump request for another process (%d)\n", pid,
           static_cast<int>(sender));
    return false;
  }
  std::string path;
  if (generate_dumps_) {
    path = WriteDump(connection.pid, size);
    if (path.empty()) KitLog("crash pipe: no dump written for client %d\n", pid);
  }
  const ClientInfo info(connection.pid);
  if (dump_callback_ && (!path.empty() || !generate_dumps_)) {
    dump_callback_(dump_context_, &info, path.empty() ? nullptr : &path);
  }
  return true;
}

bool CrashGenerationServer::ServeMessage(int fd, Connection* connection, size_t size) {
  const int pid = static_cast<int>(connection->pid);
  Message message;
  std::string error;
  if (!ParseMessage(receive_buffer_.data(), size, &message, &error)) {
    KitLog("crash pipe: dropped client %d: %s\n", pid, error.c_str());
    return false;
  }
  const ClientInfo info(connection->pid);
  uint8_t reply[kMaxMessageSize];
  switch (message.type) {
    case MessageType::kRegister:
      if (connection->registered || message.value != static_cast<uint32_t>(connection->pid)) {
        KitLog("crash pipe: dropped client %d: bad registration\n", pid);
        return false;
      }
      connection->registered = true;
      SendPacket(fd, reply, WriteRegistered(reply, sizeof reply, static_cast<uint32_t>(::getpid())));
      if (connect_callback_) connect_callback_(connect_context_, &info);
      return true;
    case MessageType::kUploadRequest:
      if (!connection->registered) {
        KitLog("crash pipe: dropped client %d: upload request before registration\n", pid);
        return false;
      }
      if (upload_callback_) upload_callback_(upload_context_, message.value);
      return true;
    case MessageType::kRegistered:
      break;
  }
  KitLog("crash pipe: dropped client %d: unexpected message\n", pid);
  return false;
}

std::string CrashGenerationServer::WriteDump(pid_t pid, size_t context_size) {
  GUID guid;
  char name[kGUIDStringLength + 1];
  if (!CreateGUID(&guid) || !GUIDToString(&guid, name, sizeof name)) return std::string();
  const std::string path = dump_path_ + "/" + name + ".dmp";
  // Made here, exclusively: a failed dump removes only its own file, never
  // a dump that is already there waiting for its upload.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::string();
  const bool written =
      google_breakpad::WriteMinidump(fd, pid, receive_buffer_.data(), context_size);
  if (::close(fd) != 0 || !written) {
    ::unlink(path.c_str());
    return std::string();
  }
  return path;
}

void CrashGenerationServer::Close(int fd, const Connection& connection) {
  ::close(fd);
  if (connection.registered && exit_callback_) {
    const ClientInfo info(connection.pid);
    exit_callback_(exit_context_, &info);
  }
}

}  // namespace crashkit
