#include "libcef/engine/browser/engine_processes.h"

#include <dirent.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "include/base/cef_logging.h"

namespace cef_engine {
namespace {

// The fields of /proc/<pid>/stat after the program name: state, parent, ...
// Empty when the process is gone.
std::string StatFields(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The program name in parentheses may hold anything: the fields after it
  // are counted from its last ")".
  const size_t close = stat.rfind(')');
  return close == std::string::npos ? std::string() : stat.substr(close + 1);
}

// The parent of `pid`; 0 when it cannot be read.
pid_t ParentOf(pid_t pid) {
  std::istringstream fields(StatFields(pid));
  std::string state;
  long parent = 0;
  fields >> state >> parent;
  return fields ? static_cast<pid_t>(parent) : 0;
}

// Stopped by a signal (or a tracer): it cannot run, not even to end.
bool IsStopped(pid_t pid) {
  std::istringstream fields(StatFields(pid));
  std::string state;
  fields >> state;
  return state == "T" || state == "t";
}

std::string ProgramOf(pid_t pid) {
  char buf[PATH_MAX];
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  const ssize_t n = readlink(link.c_str(), buf, sizeof(buf) - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

constexpr char kNetworkProcess[] = "WebKitNetworkProcess";

bool IsEngineHelper(const std::string& program, const std::string& helper_folder) {
  static const char* const kHelpers[] = {"WebKitWebProcess", kNetworkProcess, "WebKitGPUProcess"};
  for (const char* helper : kHelpers) {
    if (program == helper_folder + "/" + helper) return true;
  }
  return false;
}

bool IsEngineChild(pid_t pid, const std::string& helper_folder) {
  return ParentOf(pid) == getpid() && IsEngineHelper(ProgramOf(pid), helper_folder);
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

std::vector<pid_t> EngineChildProcesses(const std::string& helper_folder) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (struct dirent* e = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end) continue;
    if (IsEngineChild(static_cast<pid_t>(pid), helper_folder)) found.push_back(pid);
  }
  closedir(proc);
  return found;
}

int EndEngineChildProcesses(const std::string& helper_folder, int64_t grace_ms) {
  const std::string network_process = helper_folder + "/" + kNetworkProcess;
  std::vector<Child> children;
  std::vector<Child> left;
  for (pid_t pid : EngineChildProcesses(helper_folder)) {
    const int pidfd = OpenPidfd(pid);
    if (pidfd < 0) continue;
    // Our unreaped children keep their numbers, but the engine may have
    // reaped one already: the descriptor holds the process now, checked again.
    if (!IsEngineChild(pid, helper_folder)) {
      close(pidfd);
      continue;
    }
    if (ProgramOf(pid) != network_process) {
      children.push_back({pid, pidfd});
    } else if (IsStopped(pid)) {
      left.push_back({pid, pidfd});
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
    LOG(WARNING) << "engine process " << c.pid << " (" << ProgramOf(c.pid)
                 << ") still there after shutdown; killed";
    SignalPidfd(c.pidfd, SIGKILL);
  }
  // A killed process ends at once, stopped or not; bounded all the same.
  constexpr int64_t kKilledEndMs = 2000;
  for (const Child& c : WaitForEnd(std::move(left), kKilledEndMs)) close(c.pidfd);
  return killed;
}

}  // namespace cef_engine
