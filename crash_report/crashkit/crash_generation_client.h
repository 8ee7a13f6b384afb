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
// crash-reporting library's exception handler; the client sends the dump
// request over that connection itself and waits for the server's answer
// within a bound, so that a crashing process never waits for ever on a
// server that does not answer. Before each request the client lets the
// server ptrace it (PR_SET_PTRACER), since the server is no ancestor of it.
class CrashGenerationClient {
 public:
  // Longer than the server takes at most for one dump.
  static constexpr int kDefaultAnswerWaitMs = 60000;

  enum class DumpAnswer {
    kWritten,
    kFailed,  // refused, not written, or not even sent
    kUnanswered,  // no answer within the wait
  };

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

  // Has the server dump this process now, without a crash, blaming the
  // calling thread.
  DumpAnswer RequestDumpOfThisThread();

  // How long a dump request waits for the server's answer.
  void set_answer_wait_ms(int wait_ms) { answer_wait_ms_ = wait_ms; }

  // Tells the server that crash `crash_id` may be uploaded.
  bool RequestUpload(uint32_t crash_id);

  // Removes the handler and ends the registration; the server counts the
  // client as gone.
  void Disconnect();

 private:
  // Runs in the signal handler: asks for the dump of the crash context.
  static bool RequestDumpOfCrash(const void* crash_context, size_t size, void* context);
  void AllowServerToTrace() const;
  // Signal-safe.
  DumpAnswer SendDumpRequest(const void* crash_context, size_t size) const;

  const std::string pipe_name_;
  int fd_ = -1;
  pid_t server_pid_ = 0;
  std::unique_ptr<google_breakpad::ExceptionHandler> handler_;
  int answer_wait_ms_ = kDefaultAnswerWaitMs;
};

}  // namespace crashkit

#endif  // CRASH_REPORT_CRASHKIT_CRASH_GENERATION_CLIENT_H_
