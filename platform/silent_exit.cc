#include "platform/silent_exit.h"

#include <signal.h>
#include <unistd.h>

#include <exception>

namespace platform {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

void ExitOnSignal(int sig) { ::_exit(128 + sig); }

[[noreturn]] void ExitOnTerminate() { ::_exit(128 + SIGABRT); }

}  // namespace

void ExitSilentlyOnFatalErrors() {
  struct sigaction sa {};
  sa.sa_handler = ExitOnSignal;
  ::sigemptyset(&sa.sa_mask);
  // SA_ONSTACK lets a stack overflow reach the handler when the thread has
  // an alternate signal stack.
  sa.sa_flags = SA_ONSTACK;
  for (int sig : kFatalSignals) ::sigaction(sig, &sa, nullptr);
  std::set_terminate(ExitOnTerminate);
}

}  // namespace platform
