#include "crash_report/crashkit/crash_generation_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "crash_report/crashkit/dump_file.h"
#include "crash_report/crashkit/kit_log.h"
#include "platform/socket_peer.h"
#include "crash_report/crashkit/pipe_path.h"
#include "crash_report/crashkit/wire.h"

namespace crashkit {
namespace {

// More clients than this at once are refused, so that no one can use up
// the server's file descriptors.
constexpr size_t kMaxConnections = 64;

void CloseFd(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}

void SendPacket(int fd, const uint8_t* data, size_t size) {
  if (size == 0) return;
  while (::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno == EINTR) {
  }
}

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
  if (listen_fd_ < 0 || wake_fd_ < 0 ||
      ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::chmod(socket_path_.c_str(), 0600) != 0 || ::listen(listen_fd_, 16) != 0) {
    KitLog("crash pipe: cannot listen on %s (errno %d)\n", socket_path_.c_str(), errno);
    Shutdown();
    return false;
  }
  receive_buffer_.resize(kMaxMessageSize);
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
}

void CrashGenerationServer::Run() {
  std::vector<pollfd> fds;
  for (;;) {
    fds.clear();
    fds.push_back({wake_fd_, POLLIN, 0});
    fds.push_back({listen_fd_, POLLIN, 0});
    for (const auto& entry : connections_) fds.push_back({entry.first, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) {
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
    if (fds[1].revents) Accept();
  }
}

void CrashGenerationServer::Accept() {
  for (;;) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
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
    connections_[fd].pid = peer.pid;
  }
}

bool CrashGenerationServer::Serve(int fd, Connection* connection) {
  std::vector<uint8_t>& buffer = receive_buffer_;
  iovec iov{buffer.data(), buffer.size()};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  ssize_t n;
  do {
    n = ::recvmsg(fd, &msg, MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n == 0) return false;
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
  if (msg.msg_flags & MSG_TRUNC) {
    KitLog("crash pipe: dropped client %d: message too large\n", static_cast<int>(connection->pid));
    return false;
  }

  Message message;
  std::string error;
  if (!ParseMessage(buffer.data(), static_cast<size_t>(n), &message, &error)) {
    KitLog("crash pipe: dropped client %d: %s\n", static_cast<int>(connection->pid), error.c_str());
    return false;
  }
  const ClientInfo info(connection->pid);
  uint8_t reply[16];
  switch (message.type) {
    case MessageType::kRegister:
      if (connection->registered || message.value != static_cast<uint32_t>(connection->pid)) {
        KitLog("crash pipe: dropped client %d: bad registration\n",
               static_cast<int>(connection->pid));
        return false;
      }
      connection->registered = true;
      SendPacket(fd, reply, WriteRegistered(reply, sizeof reply, static_cast<uint32_t>(::getpid())));
      if (connect_callback_) connect_callback_(connect_context_, &info);
      return true;
    case MessageType::kDumpRequest: {
      // Only the process at the other end is dumped: a pid named in the
      // message must be that one.
      if (!connection->registered || message.pid != static_cast<uint32_t>(connection->pid)) {
        KitLog("crash pipe: dropped client %d: dump request out of turn or for another process\n",
               static_cast<int>(connection->pid));
        return false;
      }
      std::string path;
      if (generate_dumps_) {
        path = WriteDumpFile(dump_path_, connection->pid, message.context);
        if (path.empty()) {
          KitLog("crash pipe: no dump written for client %d\n", static_cast<int>(connection->pid));
        }
      }
      SendPacket(fd, reply, WriteDumpDone(reply, sizeof reply, !path.empty()));
      if (dump_callback_ && (!path.empty() || !generate_dumps_)) {
        dump_callback_(dump_context_, &info, path.empty() ? nullptr : &path);
      }
      return true;
    }
    case MessageType::kUploadRequest:
      if (!connection->registered) {
        KitLog("crash pipe: dropped client %d: upload request before registration\n",
               static_cast<int>(connection->pid));
        return false;
      }
      if (upload_callback_) upload_callback_(upload_context_, message.value);
      return true;
    case MessageType::kRegistered:
    case MessageType::kDumpDone:
      break;
  }
  KitLog("crash pipe: dropped client %d: unexpected message\n", static_cast<int>(connection->pid));
  return false;
}

void CrashGenerationServer::Close(int fd, const Connection& connection) {
  ::close(fd);
  if (connection.registered && exit_callback_) {
    const ClientInfo info(connection.pid);
    exit_callback_(exit_context_, &info);
  }
}

}  // namespace crashkit
