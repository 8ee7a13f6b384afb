#include "crash_report/crashkit/dump_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include "client/linux/minidump_writer/minidump_writer.h"

namespace crashkit {
namespace {

// Where the writer keeps the dump file and the client's pidfd; every other
// descriptor of the server is closed in the writer.
constexpr int kDumpFd = 3;
constexpr int kClientPidfd = 4;

enum ExitCode { kExitWritten = 0, kExitFailed = 1, kExitClientEnded = 2 };

std::atomic<DumpTakenHook> dump_taken_hook{nullptr};

// Puts the dump file and the client's pidfd at their fixed fds and closes
// the rest, so the writer holds no connection or answer fd of the server's.
bool KeepOnlyWriterDescriptors(int dump_fd, int client_pidfd) {
  if (client_pidfd == kDumpFd) {
    client_pidfd = ::dup(client_pidfd);
    if (client_pidfd < 0) return false;
  }
  if (dump_fd != kDumpFd && ::dup2(dump_fd, kDumpFd) != kDumpFd) return false;
  if (client_pidfd != kClientPidfd && ::dup2(client_pidfd, kClientPidfd) != kClientPidfd) {
    return false;
  }
  return ::syscall(SYS_close_range, kClientPidfd + 1, ~0U, 0) == 0;
}

[[noreturn]] void RunWriter(int dump_fd, pid_t client_pid, int client_pidfd, const void* context,
                            size_t context_size, pid_t server_pid) {
  // Only this thread lives here: nothing below may take a lock that one of
  // the server's other threads held at the fork. A server that dies leaves
  // no writer holding its client.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
  if (::getppid() != server_pid) ::_exit(kExitFailed);
  if (!KeepOnlyWriterDescriptors(dump_fd, client_pidfd)) ::_exit(kExitFailed);
  // Never destroyed (the writer ends by _exit): the pidfd goes with it.
  const platform::ProcessHandle client = platform::ProcessHandle::Adopt(kClientPidfd, client_pid);
  if (!google_breakpad::WriteMinidump(kDumpFd, client_pid, context, context_size)) {
    ::_exit(kExitFailed);
  }
  if (const DumpTakenHook hook = dump_taken_hook.load()) hook(client);
  // While the client lives its pid names no other process: had it ended,
  // the threads dumped may have been another's.
  if (client.HasEnded()) ::_exit(kExitClientEnded);
  ::_exit(::close(kDumpFd) == 0 ? kExitWritten : kExitFailed);
}

}  // namespace

bool StartDumpWriter(int dump_fd, const platform::ProcessHandle& client, const void* context,
                     size_t context_size, DumpWriter* writer) {
  const pid_t server_pid = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) RunWriter(dump_fd, client.pid(), client.fd(), context, context_size, server_pid);
  // Our own unreaped child: its pid cannot name another process yet.
  platform::ProcessHandle process = platform::ProcessHandle::Open(child);
  if (!process.valid()) {
    ::kill(child, SIGKILL);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return false;
  }
  writer->process = std::move(process);
  return true;
}

void StopDumpWriter(const DumpWriter& writer) { writer.process.Signal(SIGKILL); }

DumpWriterOutcome ReapDumpWriter(DumpWriter* writer) {
  int status = 0;
  pid_t reaped;
  do {
    reaped = ::waitpid(writer->process.pid(), &status, 0);
  } while (reaped < 0 && errno == EINTR);
  writer->process = platform::ProcessHandle();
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

void ReleaseClientAfterStoppedWriter(const platform::ProcessHandle& client) {
  client.Signal(SIGCONT);
}

void SetDumpTakenHookForTesting(DumpTakenHook hook) { dump_taken_hook.store(hook); }

}  // namespace crashkit
