#ifndef CRASH_REPORT_CRASHKIT_CRASH_GENERATION_SERVER_H_
#define CRASH_REPORT_CRASHKIT_CRASH_GENERATION_SERVER_H_

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/accept_or_shed.h"

namespace crashkit {

// A crash client as the server knows it: the process at the other end of
// its connection.
class ClientInfo {
 public:
  explicit ClientInfo(pid_t pid) : pid_(pid) {}
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_;
};

using OnClientConnectedCallback = void (*)(void* context, const ClientInfo* client_info);
// `file_path` is null when no dump was written.
using OnClientDumpRequestCallback = void (*)(void* context, const ClientInfo* client_info,
                                            const std::string* file_path);
using OnClientExitedCallback = void (*)(void* context, const ClientInfo* client_info);
using OnClientUploadRequestCallback = void (*)(void* context, uint32_t crash_id);

// A crash-generation server on a named Unix socket, for crash clients that
// are not its children (the crash-reporting library's own server only
// serves a socket pair its children inherit). The socket of a pipe name
// lies in the user's private runtime folder (see pipe_path.h); only one
// server per name runs at a time: the first holds a lock file beside the
// socket for as long as it lives. Peers of another user are refused, and so
// is a waiting client when the process has no descriptor left for it.
//
// A client (crash_generation_client.h) connects, registers within the
// register timeout (the connected callback; it learns the server's pid), and
// keeps the connection for its life: the connection ends when the process
// does (the exited callback). On the same connection it may send
//  - the library's dump request: its exception handler's crash context
//    with one descriptor, which the server closes once the dump is done. The
//    server writes the dump with the library's minidump writer, which
//    ptrace-attaches the client, as "<GUID>.dmp" into the dump folder (the
//    dump callback); it dumps only the process at the other end of the
//    connection (its pid from the socket's peer credentials), and only when
//    the kernel's credentials of the request name that same process;
//  - an upload request (the upload callback).
// Anything else drops the connection with a debug line (kit_log.h). Every
// callback runs on the server's own thread.
class CrashGenerationServer {
 public:
  static constexpr std::chrono::milliseconds kDefaultRegisterTimeout{10000};

  CrashGenerationServer(const std::string& pipe_name,
                        OnClientConnectedCallback connect_callback, void* connect_context,
                        OnClientDumpRequestCallback dump_callback, void* dump_context,
                        OnClientExitedCallback exit_callback, void* exit_context,
                        OnClientUploadRequestCallback upload_callback, void* upload_context,
                        bool generate_dumps, const std::string* dump_path);
  // Stops the thread (a running callback finishes first), closes every
  // connection and removes the socket.
  ~CrashGenerationServer();

  CrashGenerationServer(const CrashGenerationServer&) = delete;
  CrashGenerationServer& operator=(const CrashGenerationServer&) = delete;

  // How long a connection may stay without registering; call before Start().
  void set_register_timeout(std::chrono::milliseconds timeout) { register_timeout_ = timeout; }

  // False when another server holds the name or the socket cannot be made.
  bool Start();

 private:
  using Clock = std::chrono::steady_clock;
  struct Connection {
    pid_t pid = 0;
    bool registered = false;
    Clock::time_point register_by;
  };

  void Run();
  // Takes the waiting connections; false when the listener is to rest a
  // while before the next try.
  bool Accept();
  // False when the connection is to be closed.
  bool Serve(int fd, Connection* connection);
  bool ServeDumpRequest(const Connection& connection, size_t size, pid_t sender,
                        size_t descriptors);
  bool ServeMessage(int fd, Connection* connection, size_t size);
  // The dump of `pid` from the crash context in the receive buffer: the new
  // file's path, or "" (no file left behind) when it could not be written.
  std::string WriteDump(pid_t pid, size_t context_size);
  void Close(int fd, const Connection& connection);
  // Closes connections that did not register in time; returns the poll
  // timeout until the next deadline (-1: none).
  int DropLateConnections();
  void Shutdown();

  const std::string pipe_name_;
  OnClientConnectedCallback connect_callback_;
  void* connect_context_;
  OnClientDumpRequestCallback dump_callback_;
  void* dump_context_;
  OnClientExitedCallback exit_callback_;
  void* exit_context_;
  OnClientUploadRequestCallback upload_callback_;
  void* upload_context_;
  const bool generate_dumps_;
  const std::string dump_path_;
  std::chrono::milliseconds register_timeout_ = kDefaultRegisterTimeout;

  std::string socket_path_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int wake_fd_ = -1;
  std::optional<platform::AcceptOrShed> acceptor_;  // touched only by the thread
  std::map<int, Connection> connections_;  // touched only by the thread
  std::vector<uint8_t> receive_buffer_;     // touched only by the thread
  std::thread thread_;
};

}  // namespace crashkit

#endif  // CRASH_REPORT_CRASHKIT_CRASH_GENERATION_SERVER_H_
