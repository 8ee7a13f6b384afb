#ifndef PLATFORM_SILENT_EXIT_H_
#define PLATFORM_SILENT_EXIT_H_

namespace platform {

// From now on a fatal fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) or an
// uncaught C++ exception ends the process at once with exit status
// 128 + signal number (SIGABRT's for an uncaught exception), without a core
// dump, error report or further output. Stays for the rest of the process.
void ExitSilentlyOnFatalErrors();

}  // namespace platform

#endif  // PLATFORM_SILENT_EXIT_H_
