#include "crash_report/crashkit/dump_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "client/linux/minidump_writer/minidump_writer.h"
#include "crash_report/crashkit/process_handle.h"

namespace crashkit {
namespace {

constexpr int kStopSignal = SIGTERM;
// Where the writer keeps the dump file and the client's handle; every
// other descriptor of the server is closed in the writer.
constexpr int kDumpFd = 3;
constexpr int kClientHandleFd = 4;

enum ExitCode { kExitWritten = 0, kExitFailed = 1, kExitClientEnded = 2, kExitStopped = 3 };

// The client of this writer process; set before the stop handler is.
pid_t g_client_pid = 0;

struct LinuxDirent64 {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

// Writes "/proc/<pid>/task" into `path`; signal-safe.
void TaskFolder(pid_t pid, char (&path)[32]) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + pid % 10);
    pid /= 10;
  } while (pid > 0 && n < 11);
  const char prefix[] = "/proc/";
  const char suffix[] = "/task";
  int at = 0;
  for (const char* c = prefix; *c; ++c) path[at++] = *c;
  while (n > 0) path[at++] = digits[--n];
  for (const char* c = suffix; *c; ++c) path[at++] = *c;
  path[at] = '\0';
}

// Detaches every thread of the client that is stopped under this process,
// with no signal, so none is left stopped; signal-safe. A thread that was
// attached but never stopped cannot be detached: it is let go when this
// process ends.
void DetachEveryThread(pid_t pid) {
  char path[32];
  TaskFolder(pid, path);
  const int dir = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir < 0) return;
  alignas(LinuxDirent64) char buffer[4096];
  for (;;) {
    const long n = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + at);
      at += entry->d_reclen;
      pid_t tid = 0;
      const char* c = entry->d_name;
      for (; *c >= '0' && *c <= '9'; ++c) tid = tid * 10 + (*c - '0');
      if (*c == '\0' && tid > 0) ::syscall(SYS_ptrace, PTRACE_DETACH, tid, nullptr, nullptr);
    }
  }
  ::syscall(SYS_close, dir);
}

void LetGoAndEnd(int) {
  DetachEveryThread(g_client_pid);
  ::_exit(kExitStopped);
}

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
  // Only this thread lives here: nothing may wait for a lock that one of
  // the server's other threads held at the fork.
  g_client_pid = client_pid;
  struct sigaction action {};
  action.sa_handler = &LetGoAndEnd;
  sigemptyset(&action.sa_mask);
  ::sigaction(kStopSignal, &action, nullptr);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, kStopSignal);
  ::pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  // A server that dies leaves no writer holding its client.
  ::prctl(PR_SET_PDEATHSIG, kStopSignal, 0, 0, 0);
  if (::getppid() != server_pid) ::_exit(kExitStopped);
  if (!KeepOnlyWriterDescriptors(dump_fd, client_handle)) ::_exit(kExitFailed);
  if (!google_breakpad::WriteMinidump(kDumpFd, client_pid, context, context_size)) {
    ::_exit(kExitFailed);
  }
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

void StopDumpWriter(const DumpWriter& writer) { SignalProcess(writer.handle, kStopSignal); }

void KillDumpWriter(const DumpWriter& writer) { SignalProcess(writer.handle, SIGKILL); }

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
    case kExitStopped:
      return DumpWriterOutcome::kStopped;
    default:
      return DumpWriterOutcome::kFailed;
  }
}

void ReleaseClientAfterStoppedWriter(int client_handle) { SignalProcess(client_handle, SIGCONT); }

}  // namespace crashkit
