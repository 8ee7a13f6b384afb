#include "crash_report/crashkit/crash_generation_server.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "client/linux/handler/exception_handler.h"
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

// Answers a dump request on the descriptor that came with it, and closes
// it. The descriptor is the client's: it must not make the server wait.
void Answer(int* answer_fd, uint8_t answer) {
  if (*answer_fd < 0) return;
  const int flags = ::fcntl(*answer_fd, F_GETFL);
  if (flags >= 0) ::fcntl(*answer_fd, F_SETFL, flags | O_NONBLOCK);
  while (::write(*answer_fd, &answer, 1) < 0 && errno == EINTR) {
  }
  CloseFd(answer_fd);
}

long long Milliseconds(std::chrono::steady_clock::duration d) {
  return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// The poll timeout until `next` (-1 for none), at most a minute.
int TimeoutUntil(std::chrono::steady_clock::time_point next,
                 std::chrono::steady_clock::time_point now) {
  if (next == std::chrono::steady_clock::time_point::max()) return -1;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
  return static_cast<int>(std::clamp<long long>(wait, 0, 60000));
}

}  // namespace

// Descriptors that came with a packet; all left are closed when it has been
// dealt with. Closing a dump request's descriptor tells its client that the
// dump is done.
class ReceivedDescriptors {
 public:
  ~ReceivedDescriptors() {
    for (int fd : fds_) ::close(fd);
  }
  void Add(int fd) { fds_.push_back(fd); }
  size_t size() const { return fds_.size(); }
  // Hands the only descriptor over to the caller.
  int ReleaseOnly() {
    const int fd = fds_.at(0);
    fds_.clear();
    return fd;
  }

 private:
  std::vector<int> fds_;
};

CrashGenerationServer::CrashGenerationServer(
    const std::string& pipe_name, OnClientConnectedCallback connect_callback, void* connect_context,
    OnClientDumpRequestCallback dump_callback, void* dump_context,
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
  if (thread_.joinable() || listener_.listening()) return false;
  const platform::LocalSocketAddress address = PipeSocketAddress(pipe_name_);
  if (!address.valid()) {
    KitLog("crash pipe: no private folder for the socket of %s\n", pipe_name_.c_str());
    return false;
  }
  // The listener's lock decides which server owns the name; the kernel lets
  // it go when the owner ends, however it ends. Every packet carries its
  // sender's credentials, as the kernel knows them; accepted connections
  // inherit the option.
  listener_ = platform::LocalListener::Listen(address, SOCK_SEQPACKET | SOCK_NONBLOCK, 16,
                                              platform::LocalListener::kPassCredentials);
  if (listener_.name_taken()) return false;
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (!listener_.listening() || wake_fd_ < 0) {
    KitLog("crash pipe: cannot listen on %s (errno %d)\n", address.path().c_str(),
           listener_.listening() ? errno : listener_.error());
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
  listener_.Close();  // removes the socket, then lets go of the name
  CloseFd(&wake_fd_);
  acceptor_.reset();
}

void CrashGenerationServer::Run() {
  // An answer written to a client's pipe whose reader is gone (the client
  // ended or closed it) raises SIGPIPE, which would end this whole process:
  // kept blocked on this thread, such a write fails with EPIPE instead.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  // What each polled descriptor stands for.
  enum class Kind { kConnection, kConnectionProcess, kWriter };
  struct Polled {
    Kind kind;
    int fd;  // the connection's socket (both connection kinds)
    Dump* dump;  // kWriter
  };
  std::vector<pollfd> fds;
  std::vector<Polled> polled;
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
    polled.clear();
    fds.push_back({wake_fd_, POLLIN, 0});
    // poll passes over a negative descriptor.
    fds.push_back({listening ? listener_.fd() : -1, POLLIN, 0});
    for (auto& dump : dumps_) {
      fds.push_back({dump.writer.process.fd(), POLLIN, 0});
      polled.push_back({Kind::kWriter, -1, &dump});
    }
    for (const auto& entry : connections_) {
      // A request that comes while the connection's dump is written waits
      // in the socket.
      fds.push_back({entry.second.dumping ? -1 : entry.first, POLLIN, 0});
      polled.push_back({Kind::kConnection, entry.first, nullptr});
      fds.push_back({entry.second.process.fd(), POLLIN, 0});
      polled.push_back({Kind::kConnectionProcess, entry.first, nullptr});
    }
    if (::poll(fds.data(), fds.size(), wait) < 0) {
      if (errno == EINTR) continue;
      KitLog("crash pipe: poll failed (errno %d)\n", errno);
      break;
    }
    if (fds[0].revents) break;
    // Writers first: a connection whose dump is done is served again below.
    for (size_t i = 2; i < fds.size(); ++i) {
      const Polled& p = polled[i - 2];
      if (p.kind != Kind::kWriter || !fds[i].revents) continue;
      FinishDump(p.dump);
      for (auto it = dumps_.begin(); it != dumps_.end(); ++it) {
        if (&*it == p.dump) {
          dumps_.erase(it);
          break;
        }
      }
    }
    for (size_t i = 2; i < fds.size(); ++i) {
      const Polled& p = polled[i - 2];
      if (p.kind == Kind::kWriter || !fds[i].revents) continue;
      auto it = connections_.find(p.fd);
      if (it == connections_.end()) continue;
      if (p.kind == Kind::kConnectionProcess) {
        // Another process may still hold the socket; it is not the client.
        KitLog("crash pipe: dropped client %d: its process has ended\n",
               static_cast<int>(it->second.pid));
        Drop(p.fd);
      } else if (!Serve(it->first, &it->second)) {
        Drop(p.fd);
      }
    }
    if (fds[1].revents && !Accept()) {
      listen_again = Clock::now() + std::chrono::milliseconds(platform::kAcceptBackOffMs);
    }
    // After serving, so a registration that came in time is never judged
    // late because this thread was slow to read it.
    const int register_wait = DropLateConnections();
    const int dump_wait = EnforceDumpDeadlines();
    timeout = register_wait < 0 ? dump_wait
              : dump_wait < 0   ? register_wait
                                : std::min(register_wait, dump_wait);
  }
  EndDumps();
}

void CrashGenerationServer::Drop(int fd) {
  auto it = connections_.find(fd);
  if (it == connections_.end()) return;
  Connection gone = std::move(it->second);
  connections_.erase(it);
  Close(fd, gone);
}

int CrashGenerationServer::DropLateConnections() {
  const Clock::time_point now = Clock::now();
  Clock::time_point next = Clock::time_point::max();
  std::vector<int> late;
  for (const auto& entry : connections_) {
    if (entry.second.registered) continue;
    if (entry.second.register_by <= now) {
      late.push_back(entry.first);
    } else {
      next = std::min(next, entry.second.register_by);
    }
  }
  for (int fd : late) {
    // An idle connection must not hold one of the few places for ever.
    KitLog("crash pipe: dropped client %d: no registration in time\n",
           static_cast<int>(connections_[fd].pid));
    Drop(fd);
  }
  return TimeoutUntil(next, now);
}

int CrashGenerationServer::EnforceDumpDeadlines() {
  const Clock::time_point now = Clock::now();
  Clock::time_point next = Clock::time_point::max();
  for (auto& dump : dumps_) {
    if (dump.deadline <= now) {
      KitLog("crash pipe: dump of client %d not written within %lld ms: stopping its writer\n",
             static_cast<int>(dump.client_pid), Milliseconds(dump.limit));
      StopDumpWriter(dump.writer);
      dump.deadline = Clock::time_point::max();
    }
    next = std::min(next, dump.deadline);
  }
  return TimeoutUntil(next, now);
}

void CrashGenerationServer::EndDumps() {
  for (auto& dump : dumps_) StopDumpWriter(dump.writer);
  for (auto& dump : dumps_) FinishDump(&dump);
  dumps_.clear();
}

bool CrashGenerationServer::Accept() {
  for (;;) {
    const platform::AcceptResult accepted =
        acceptor_->Accept(listener_.fd(), SOCK_CLOEXEC | SOCK_NONBLOCK);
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
    // One process holding many connections must not keep the next client
    // out.
    const size_t of_peer = static_cast<size_t>(
        std::count_if(connections_.begin(), connections_.end(),
                      [&](const auto& entry) { return entry.second.pid == peer.pid; }));
    if (of_peer >= kMaxConnectionsPerProcess) {
      KitLog("crash pipe: refused client %d, too many connections of it\n",
             static_cast<int>(peer.pid));
      ::close(fd);
      continue;
    }
    platform::ProcessHandle process = platform::ProcessHandle::OpenPeer(fd);
    if (!process.valid()) {
      KitLog("crash pipe: refused client %d: no handle on its process (errno %d)\n",
             static_cast<int>(peer.pid), errno);
      ::close(fd);
      continue;
    }
    Connection& connection = connections_[fd];
    connection.id = next_connection_id_++;
    connection.pid = peer.pid;
    connection.process = std::move(process);
    connection.register_by = Clock::now() + register_timeout_;
  }
}

bool CrashGenerationServer::Serve(int fd, Connection* connection) {
  alignas(
      cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(sizeof(int) * kMaxDescriptors)];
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
    return ServeDumpRequest(connection, size, sender, &descriptors);
  }
  return ServeMessage(fd, connection, size);
}

bool CrashGenerationServer::ServeDumpRequest(Connection* connection, size_t size, pid_t sender,
                                             ReceivedDescriptors* descriptors) {
  const int pid = static_cast<int>(connection->pid);
  if (!connection->registered) {
    KitLog("crash pipe: dropped client %d: dump request before registration\n", pid);
    return false;
  }
  if (size != kCrashContextSize || descriptors->size() != 1) {
    KitLog("crash pipe: dropped client %d: malformed dump request\n", pid);
    return false;
  }
  // Only the process at the other end is dumped, and only when it asks
  // itself: not a process it handed the connection to, nor one it names.
  if (sender != connection->pid) {
    KitLog("crash pipe: dropped client %d: dump request for another process (%d)\n", pid,
           static_cast<int>(sender));
    return false;
  }
  // Its pid may name another process by now.
  if (connection->process.HasEnded()) {
    KitLog("crash pipe: dropped client %d: its process has ended\n", pid);
    return false;
  }
  int answer_fd = descriptors->ReleaseOnly();
  if (!generate_dumps_) {
    const ClientInfo info(connection->pid);
    if (dump_callback_) dump_callback_(dump_context_, &info, nullptr);
    Answer(&answer_fd, kDumpFailed);
    return true;
  }
  const Clock::time_point now = Clock::now();
  auto& recent = connection->recent_dumps;
  while (!recent.empty() && now - recent.front() >= kDumpRateWindow) recent.pop_front();
  if (recent.size() >= kDumpsPerWindow) {
    KitLog("crash pipe: refused a dump of client %d: more than %zu a minute\n", pid,
           kDumpsPerWindow);
    Answer(&answer_fd, kDumpFailed);
    return true;
  }
  recent.push_back(now);
  if (!StartDump(connection, answer_fd)) {
    KitLog("crash pipe: no dump written for client %d\n", pid);
    Answer(&answer_fd, kDumpFailed);
  }
  return true;
}

bool CrashGenerationServer::StartDump(Connection* connection, int answer_fd) {
  GUID guid;
  char name[kGUIDStringLength + 1];
  if (!CreateGUID(&guid) || !GUIDToString(&guid, name, sizeof name)) return false;
  Dump dump;
  dump.path = dump_path_ + "/" + name + ".dmp";
  // Made here, exclusively: a failed dump removes only its own file, never
  // a dump that is already there waiting for its upload.
  int fd = ::open(dump.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  dump.client_process = connection->process.Duplicate();
  const bool started = dump.client_process.valid() &&
                       StartDumpWriter(fd, connection->process, receive_buffer_.data(),
                                       kCrashContextSize, &dump.writer);
  ::close(fd);
  if (!started) {
    ::unlink(dump.path.c_str());
    return false;
  }
  dump.connection_id = connection->id;
  dump.client_pid = connection->pid;
  dump.answer_fd = answer_fd;
  dump.limit = std::chrono::milliseconds(dump_time_limit_ms_.load());
  dump.deadline = Clock::now() + dump.limit;
  connection->dumping = true;
  dumps_.push_back(std::move(dump));
  return true;
}

void CrashGenerationServer::FinishDump(Dump* dump) {
  const int pid = static_cast<int>(dump->client_pid);
  const DumpWriterOutcome outcome = ReapDumpWriter(&dump->writer);
  const bool written = outcome == DumpWriterOutcome::kWritten;
  if (!written) ::unlink(dump->path.c_str());
  switch (outcome) {
    case DumpWriterOutcome::kWritten:
      break;
    case DumpWriterOutcome::kStopped:
      // Nothing of the client may stay stopped by the writer.
      ReleaseClientAfterStoppedWriter(dump->client_process);
      KitLog(
          "crash pipe: no dump written for client %d: its writer was stopped, the partial "
          "file removed\n",
          pid);
      break;
    case DumpWriterOutcome::kClientEnded:
      KitLog("crash pipe: no dump written for client %d: its process ended during the dump\n", pid);
      break;
    case DumpWriterOutcome::kFailed:
      KitLog("crash pipe: no dump written for client %d\n", pid);
      break;
  }
  dump->client_process = platform::ProcessHandle();
  for (auto& entry : connections_) {
    if (entry.second.id == dump->connection_id) entry.second.dumping = false;
  }
  if (written && dump_callback_) {
    const ClientInfo info(dump->client_pid);
    dump_callback_(dump_context_, &info, &dump->path);
  }
  Answer(&dump->answer_fd, written ? kDumpWritten : kDumpFailed);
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
      SendPacket(fd, reply,
                 WriteRegistered(reply, sizeof reply, static_cast<uint32_t>(::getpid())));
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

void CrashGenerationServer::Close(int fd, const Connection& connection) {
  ::close(fd);
  if (connection.registered && exit_callback_) {
    const ClientInfo info(connection.pid);
    exit_callback_(exit_context_, &info);
  }
}

}  // namespace crashkit
