#include "crash_report/crashkit/dump_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "client/linux/minidump_writer/minidump_writer.h"
#include "crash_report/crashkit/process_handle.h"

namespace crashkit {
namespace {

// Where the writer keeps the dump file and the client's handle; every
// other descriptor of the server is closed in the writer.
constexpr int kDumpFd = 3;
constexpr int kClientHandleFd = 4;

enum ExitCode { kExitWritten = 0, kExitFailed = 1, kExitClientEnded = 2 };

std::atomic<DumpTakenHook> dump_taken_hook{nullptr};

// Puts the dump file and the client's handle at their fixed numbers and
// closes the rest, so the writer holds no connection or answer descriptor
// of the server's.
bool KeepOnlyWriterDescriptors(int dump_fd, int client_handle) {
  if (client_handle == kDumpFd) {
    client_handle = ::dup(client_handle);
    if (client_handle < 0) return false;
  }
  if (dump_fd != kDumpFd && ::dup2(dump_fd, kDumpFd) != kDumpFd) return false;
  if (client_handle != kClientHandleFd && ::dup2(client_handle, kClientHandleFd) != kClientHandleFd) {
    return false;
  }
  return ::syscall(SYS_close_range, kClientHandleFd + 1, ~0U, 0) == 0;
}

[[noreturn]] void RunWriter(int dump_fd, pid_t client_pid, int client_handle, const void* context,
                            size_t context_size, pid_t server_pid) {
  // Only this thread lives here: nothing below may take a lock that one of
  // the server's other threads held at the fork. A server that dies leaves
  // no writer holding its client.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
  if (::getppid() != server_pid) ::_exit(kExitFailed);
  if (!KeepOnlyWriterDescriptors(dump_fd, client_handle)) ::_exit(kExitFailed);
  if (!google_breakpad::WriteMinidump(kDumpFd, client_pid, context, context_size)) {
    ::_exit(kExitFailed);
  }
  if (const DumpTakenHook hook = dump_taken_hook.load()) hook(kClientHandleFd);
  // While the client lives its number names no other process: had it
  // ended, the threads dumped may have been another's.
  if (ProcessHasEnded(kClientHandleFd)) ::_exit(kExitClientEnded);
  ::_exit(::close(kDumpFd) == 0 ? kExitWritten : kExitFailed);
}

}  // namespace

bool StartDumpWriter(int dump_fd, pid_t client_pid, int client_handle, const void* context,
                     size_t context_size, DumpWriter* writer) {
  const pid_t server_pid = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) RunWriter(dump_fd, client_pid, client_handle, context, context_size, server_pid);
  // Our own unreaped child: its number cannot name another process yet.
  const int handle = OpenProcessHandle(child);
  if (handle < 0) {
    ::kill(child, SIGKILL);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return false;
  }
  writer->pid = child;
  writer->handle = handle;
  return true;
}

void StopDumpWriter(const DumpWriter& writer) { SignalProcess(writer.handle, SIGKILL); }

DumpWriterOutcome ReapDumpWriter(DumpWriter* writer) {
  int status = 0;
  pid_t reaped;
  do {
    reaped = ::waitpid(writer->pid, &status, 0);
  } while (reaped < 0 && errno == EINTR);
  ::close(writer->handle);
  writer->handle = -1;
  writer->pid = -1;
  if (reaped < 0 || !WIFEXITED(status)) return DumpWriterOutcome::kStopped;
  switch (WEXITSTATUS(status)) {
    case kExitWritten:
      return DumpWriterOutcome::kWritten;
    case kExitClientEnded:
      return DumpWriterOutcome::kClientEnded;
    default:
      return DumpWriterOutcome::kFailed;
  }
}

void ReleaseClientAfterStoppedWriter(int client_handle) { SignalProcess(client_handle, SIGCONT); }

void SetDumpTakenHookForTesting(DumpTakenHook hook) { dump_taken_hook.store(hook); }

}  // namespace crashkit
