#ifndef CRASH_REPORT_CRASHKIT_CRASH_GENERATION_SERVER_H_
#define CRASH_REPORT_CRASHKIT_CRASH_GENERATION_SERVER_H_

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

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

// Serves crash clients on the socket of one pipe name (see pipe_path.h).
// Only one server per name runs at a time: the first one holds a lock file
// beside the socket for as long as it lives. A client connects, registers
// (the connected callback), may ask for dumps (written as "<GUID>.dmp" into
// the dump folder, then the dump callback) and uploads (the upload
// callback), and has exited when its connection ends (the exited callback:
// the process has ended or given up being a crash client). Peers of another
// user are refused. Every callback runs on the server's own thread.
class CrashGenerationServer {
 public:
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

  // False when another server holds the name or the socket cannot be made.
  bool Start();

 private:
  struct Connection {
    pid_t pid = 0;
    bool registered = false;
  };

  void Run();
  void Accept();
  // False when the connection is to be closed.
  bool Serve(int fd, Connection* connection);
  void Close(int fd, const Connection& connection);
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

  std::string socket_path_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int wake_fd_ = -1;
  std::map<int, Connection> connections_;  // touched only by the thread
  std::vector<uint8_t> receive_buffer_;     // touched only by the thread
  std::thread thread_;
};

}  // namespace crashkit

#endif  // CRASH_REPORT_CRASHKIT_CRASH_GENERATION_SERVER_H_
