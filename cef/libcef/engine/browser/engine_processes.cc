#include "libcef/engine/browser/engine_processes.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "include/base/cef_logging.h"
#include "platform/process_list.h"

namespace cef_engine {
namespace {

constexpr char kNetworkProcess[] = "WebKitNetworkProcess";

bool IsEngineHelper(const std::string& program, const std::string& helper_folder) {
  static const char* const kHelpers[] = {"WebKitWebProcess", kNetworkProcess, "WebKitGPUProcess"};
  for (const char* helper : kHelpers) {
    if (program == helper_folder + "/" + helper) return true;
  }
  return false;
}

// This process's children running one of the engine's helpers.
std::vector<platform::ProcessEntry> EngineChildren(const std::string& helper_folder) {
  std::vector<platform::ProcessEntry> found;
  const pid_t self = getpid();
  for (platform::ProcessEntry& p : platform::SnapshotProcesses().value_or(
           std::vector<platform::ProcessEntry>())) {
    if (p.parent_pid == self && IsEngineHelper(p.exe_path, helper_folder))
      found.push_back(std::move(p));
  }
  return found;
}

int64_t NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Through the system calls: the C library's declarations of these are not
// usable from C++ everywhere.
int OpenPidfd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

int SignalPidfd(int pidfd, int signal) {
  return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

struct Child {
  pid_t pid;
  int pidfd;
  std::string program;
};

// Waits until every child in `children` has ended or `timeout_ms` passed;
// answers those still running.
std::vector<Child> WaitForEnd(std::vector<Child> children, int64_t timeout_ms) {
  const int64_t deadline = NowMs() + timeout_ms;
  while (!children.empty()) {
    std::vector<struct pollfd> fds;
    for (const Child& c : children) fds.push_back({c.pidfd, POLLIN, 0});
    const int64_t left = deadline - NowMs();
    if (left <= 0) break;
    if (poll(fds.data(), fds.size(), static_cast<int>(left)) < 0 && errno != EINTR) break;
    std::vector<Child> running;
    for (size_t i = 0; i < children.size(); ++i) {
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
        waitpid(children[i].pid, nullptr, WNOHANG);
        close(children[i].pidfd);
      } else {
        running.push_back(children[i]);
      }
    }
    children.swap(running);
  }
  return children;
}

}  // namespace

std::string EngineHelperFolder() { return ZUMOVA_ENGINE_HELPER_FOLDER; }

std::vector<platform::ProcessEntry> EngineNetworkProcesses(const std::string& helper_folder) {
  const std::string network_process = helper_folder + "/" + kNetworkProcess;
  std::vector<platform::ProcessEntry> found;
  for (platform::ProcessEntry& p : EngineChildren(helper_folder)) {
    if (p.exe_path == network_process) found.push_back(std::move(p));
  }
  return found;
}

int OpenProcessFd(const platform::ProcessEntry& process) {
  const int pidfd = OpenPidfd(process.pid);
  if (pidfd < 0) return -1;
  // Our unreaped children keep their numbers, but the engine may have
  // reaped one already: the descriptor holds the process seen only if it
  // started when that one did.
  if (platform::ProcessStartTime(process.pid) != process.start_time) {
    close(pidfd);
    return -1;
  }
  return pidfd;
}

std::vector<pid_t> EngineChildProcesses(const std::string& helper_folder) {
  std::vector<pid_t> pids;
  for (const platform::ProcessEntry& p : EngineChildren(helper_folder)) pids.push_back(p.pid);
  return pids;
}

int EndEngineChildProcesses(const std::string& helper_folder, int64_t grace_ms) {
  const std::string network_process = helper_folder + "/" + kNetworkProcess;
  std::vector<Child> children;
  std::vector<Child> left;
  for (const platform::ProcessEntry& p : EngineChildren(helper_folder)) {
    const int pidfd = OpenProcessFd(p);
    if (pidfd < 0) continue;
    if (p.exe_path != network_process) {
      children.push_back({p.pid, pidfd, p.exe_path});
    } else if (p.state == 'T' || p.state == 't') {
      // Stopped by a signal (or a tracer): it cannot run, not even to end.
      left.push_back({p.pid, pidfd, p.exe_path});
    } else {
      // The engine lets its network process go only when this process ends
      // and their connection closes; it then saves what it holds and ends.
      // Only a stopped one would stay.
      close(pidfd);
    }
  }
  // The engine has closed its web processes' connections: they end on
  // their own unless stopped or kept busy by a page's endless script.
  for (const Child& c : WaitForEnd(std::move(children), grace_ms)) left.push_back(c);
  const int killed = static_cast<int>(left.size());
  for (const Child& c : left) {
    LOG(WARNING) << "engine process " << c.pid << " (" << c.program
                 << ") still there after shutdown; killed";
    SignalPidfd(c.pidfd, SIGKILL);
  }
  // A killed process ends at once, stopped or not; bounded all the same.
  constexpr int64_t kKilledEndMs = 2000;
  for (const Child& c : WaitForEnd(std::move(left), kKilledEndMs)) close(c.pidfd);
  return killed;
}

}  // namespace cef_engine
