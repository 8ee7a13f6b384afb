#ifndef CRASH_REPORT_CRASHKIT_CRASH_GENERATION_CLIENT_H_
#define CRASH_REPORT_CRASHKIT_CRASH_GENERATION_CLIENT_H_

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

namespace google_breakpad {
class ExceptionHandler;
}

namespace crashkit {

// The crash client of a program that wants its crashes dumped by a crash
// generation server on a named socket (crash_generation_server.h).
// Register() once at start-up: the connection then stays open for the life
// of the process, so that a crash needs no connect, and the server counts
// the client as gone when it ends. Crashes are caught by the
// crash-reporting library's exception handler, which sends its dump
// request over that connection; before each request the client lets the
// server ptrace it (PR_SET_PTRACER), since the server is no ancestor of it.
class CrashGenerationClient {
 public:
  explicit CrashGenerationClient(const std::string& pipe_name);
  ~CrashGenerationClient();

  CrashGenerationClient(const CrashGenerationClient&) = delete;
  CrashGenerationClient& operator=(const CrashGenerationClient&) = delete;

  // Connects, checks that the server runs as this user and registers.
  bool Register();
  bool IsRegistered() const { return fd_ >= 0; }

  // Installs the exception handler for SIGSEGV, SIGABRT, SIGFPE, SIGILL,
  // SIGBUS and SIGTRAP: the server dumps the process, which then dies of
  // its signal. The client must be registered and outlive the handler's use.
  bool InstallCrashHandler();

  // Has the server dump this process now, without a crash; true once the
  // server has dealt with the request.
  bool RequestDumpOfThisThread();

  // Tells the server that crash `crash_id` may be uploaded.
  bool RequestUpload(uint32_t crash_id);

  // Removes the handler and ends the registration; the server counts the
  // client as gone.
  void Disconnect();

 private:
  // Runs in the signal handler before the dump request.
  static bool AllowServerToTrace(const void* crash_context, size_t size, void* context);
  void MakeHandler(bool install);

  const std::string pipe_name_;
  int fd_ = -1;
  pid_t server_pid_ = 0;
  std::unique_ptr<google_breakpad::ExceptionHandler> handler_;
  bool handler_installed_ = false;
};

}  // namespace crashkit

#endif  // CRASH_REPORT_CRASHKIT_CRASH_GENERATION_CLIENT_H_
