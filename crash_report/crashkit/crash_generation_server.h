#ifndef CRASH_REPORT_CRASHKIT_CRASH_GENERATION_SERVER_H_
#define CRASH_REPORT_CRASHKIT_CRASH_GENERATION_SERVER_H_

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "crash_report/crashkit/dump_writer.h"
#include "platform/accept_or_shed.h"
#include "platform/local_socket.h"
#include "platform/process_handle.h"

namespace crashkit {

class ReceivedDescriptors;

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
// is a waiting client when the process has no descriptor left for it, and a
// process that already holds a few connections.
//
// A client (crash_generation_client.h) connects, registers within the
// register timeout (the connected callback; it learns the server's pid), and
// keeps the connection for its life: the connection ends when the process
// does (the exited callback), even where another process still holds the
// socket. On the same connection it may send
//  - the library's dump request: its exception handler's crash context
//    with one descriptor, on which the server answers kDumpWritten or
//    kDumpFailed (wire.h) and which it then closes. The dump is written by
//    the library's minidump writer, which ptrace-attaches the client, in a
//    writer process of its own (dump_writer.h) within the dump time limit,
//    as "<GUID>.dmp" into the dump folder (the dump callback). Only the
//    process that connected is dumped, only while it lives (a pidfd taken
//    at the connection, never a pid that may have been reused), and only
//    when the kernel's credentials of the request name that same process.
//    A connection's dumps are written one at a time, and only a few a
//    minute: further requests are answered as failed;
//  - an upload request (the upload callback).
// Anything else drops the connection with a debug line (kit_log.h). Every
// callback runs on the server's own thread, which never waits for a client.
class CrashGenerationServer {
 public:
  static constexpr std::chrono::milliseconds kDefaultRegisterTimeout{10000};
  static constexpr std::chrono::milliseconds kDefaultDumpTimeLimit{30000};
  // Dumps of one connection within kDumpRateWindow.
  static constexpr size_t kDumpsPerWindow = 3;
  static constexpr std::chrono::seconds kDumpRateWindow{60};
  static constexpr size_t kMaxConnectionsPerProcess = 4;

  CrashGenerationServer(const std::string& pipe_name, OnClientConnectedCallback connect_callback,
                        void* connect_context, OnClientDumpRequestCallback dump_callback,
                        void* dump_context, OnClientExitedCallback exit_callback,
                        void* exit_context, OnClientUploadRequestCallback upload_callback,
                        void* upload_context, bool generate_dumps, const std::string* dump_path);
  // Stops the thread (a running callback finishes first), closes every
  // connection and removes the socket.
  ~CrashGenerationServer();

  CrashGenerationServer(const CrashGenerationServer&) = delete;
  CrashGenerationServer& operator=(const CrashGenerationServer&) = delete;

  // How long a connection may stay without registering; call before Start().
  void set_register_timeout(std::chrono::milliseconds timeout) { register_timeout_ = timeout; }
  // How long a dump may take before its writer is stopped, the partial file
  // removed and the client answered that it failed. Applies to the dumps
  // started afterwards; may be changed while the server runs.
  void set_dump_time_limit(std::chrono::milliseconds limit) {
    dump_time_limit_ms_.store(limit.count());
  }

  // False when another server holds the name or the socket cannot be made.
  bool Start();

 private:
  using Clock = std::chrono::steady_clock;
  struct Connection {
    uint64_t id = 0;
    pid_t pid = 0;
    platform::ProcessHandle process;  // the process that connected
    bool registered = false;
    bool dumping = false;  // its next request waits in the socket meanwhile
    Clock::time_point register_by;
    std::deque<Clock::time_point> recent_dumps;  // starts within the rate window
  };
  // A dump being written.
  struct Dump {
    DumpWriter writer;
    uint64_t connection_id = 0;
    pid_t client_pid = 0;
    platform::ProcessHandle client_process;  // own copy: the connection may end first
    int answer_fd = -1;
    std::string path;
    std::chrono::milliseconds limit{0};  // the dump time limit when it started
    Clock::time_point deadline;  // of the writer; max() once it was stopped
  };

  void Run();
  // Takes the waiting connections; false when the listener is to rest a
  // while before the next try.
  bool Accept();
  // False when the connection is to be closed.
  bool Serve(int fd, Connection* connection);
  bool ServeDumpRequest(Connection* connection, size_t size, pid_t sender,
                        ReceivedDescriptors* descriptors);
  bool ServeMessage(int fd, Connection* connection, size_t size);
  // Starts the writer of the dump of `connection` from the crash context in
  // the receive buffer; false (no file left behind) when it cannot start.
  bool StartDump(Connection* connection, int answer_fd);
  void FinishDump(Dump* dump);
  // Stops the writers past their deadline; returns the poll timeout until
  // the next deadline (-1: none).
  int EnforceDumpDeadlines();
  // Stops every writer still running and waits for each.
  void EndDumps();
  void Close(int fd, const Connection& connection);
  void Drop(int fd);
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
  std::atomic<std::chrono::milliseconds::rep> dump_time_limit_ms_{kDefaultDumpTimeLimit.count()};

  // Owns the pipe's name (its lock file beside the socket) while started.
  platform::LocalListener listener_;
  int wake_fd_ = -1;
  std::optional<platform::AcceptOrShed> acceptor_;  // touched only by the thread
  std::map<int, Connection> connections_;  // touched only by the thread
  uint64_t next_connection_id_ = 1;  // touched only by the thread
  std::list<Dump> dumps_;  // touched only by the thread
  std::vector<uint8_t> receive_buffer_;  // touched only by the thread
  std::thread thread_;
};

}  // namespace crashkit

#endif  // CRASH_REPORT_CRASHKIT_CRASH_GENERATION_SERVER_H_
