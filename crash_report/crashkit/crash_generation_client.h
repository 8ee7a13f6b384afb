#ifndef CRASH_REPORT_CRASHKIT_CRASH_GENERATION_CLIENT_H_
#define CRASH_REPORT_CRASHKIT_CRASH_GENERATION_CLIENT_H_

#include <signal.h>
#include <ucontext.h>

#include <cstdint>
#include <string>

#include "crash_report/crashkit/wire.h"

namespace crashkit {

// The crash client of a program that wants its crashes dumped by a crash
// generation server. Register() once at start-up: the connection then stays
// open for the life of the process, so that a crash needs no connect. The
// server counts the client as gone when the connection ends.
class CrashGenerationClient {
 public:
  explicit CrashGenerationClient(const std::string& pipe_name);
  ~CrashGenerationClient();

  CrashGenerationClient(const CrashGenerationClient&) = delete;
  CrashGenerationClient& operator=(const CrashGenerationClient&) = delete;

  // Connects, checks that the server runs as this user and registers.
  bool Register();
  bool IsRegistered() const { return fd_ >= 0; }

  // Asks the server to dump this process with the context of the thread
  // that received `signal` (0: a dump without a crash). `uc` is the signal
  // context (or one from getcontext). The stack is copied from the
  // context's stack pointer on, at most kMaxStackBytes, up to the first
  // unmapped page. Waits up to 10 s for the server to have written the dump;
  // true when it has. Async-signal-safe: it only copies into memory set
  // aside by Register() and calls send, poll and recv.
  bool RequestDump(int signal, int signal_code, uint64_t fault_address, const ucontext_t* uc);

  // Dumps the calling thread without a crash.
  bool RequestDumpOfThisThread();

  // Tells the server that crash `crash_id` may be uploaded.
  bool RequestUpload(uint32_t crash_id);

  // Ends the registration; the server counts the client as gone.
  void Disconnect();

 private:
  const std::string pipe_name_;
  int fd_ = -1;
  uint8_t* buffer_ = nullptr;  // kMaxMessageSize bytes, set aside for the crash path
  uint8_t* stack_copy_ = nullptr;  // kMaxStackBytes
};

// Installs handlers for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT that ask
// `client` for a dump and then let the signal take its default action. The
// calling thread gets an alternate signal stack, so a stack overflow there
// is still dumped; other threads handle their signals on their own stacks.
// The client must be registered and outlive the process's use of it.
bool InstallCrashHandler(CrashGenerationClient* client);

}  // namespace crashkit

#endif  // CRASH_REPORT_CRASHKIT_CRASH_GENERATION_CLIENT_H_
