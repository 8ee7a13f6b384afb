#include "libcef/engine/browser/engine_processes.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

#include "include/base/cef_logging.h"
#include "platform/deadline.h"
#include "platform/process_handle.h"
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
  for (platform::ProcessEntry& p :
       platform::SnapshotProcesses().value_or(std::vector<platform::ProcessEntry>())) {
    if (p.parent_pid == self && IsEngineHelper(p.exe_path, helper_folder))
      found.push_back(std::move(p));
  }
  return found;
}

struct Child {
  platform::ProcessHandle process;
  std::string program;
};

// Waits until every child in `children` has ended or `deadline` has passed,
// reaping those that end; answers those still running.
std::vector<Child> ReapEnded(std::vector<Child> children, const platform::Deadline& deadline) {
  std::vector<Child> running;
  for (Child& c : children) {
    if (c.process.WaitForEnd(deadline)) {
      waitpid(c.process.pid(), nullptr, WNOHANG);
    } else {
      running.push_back(std::move(c));
    }
  }
  return running;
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

void EndEngineChildProcesses(const std::string& helper_folder, int64_t grace_ms) {
  const std::string network_process = helper_folder + "/" + kNetworkProcess;
  std::vector<Child> children;
  std::vector<Child> left;
  for (const platform::ProcessEntry& p : EngineChildren(helper_folder)) {
    // Our unreaped children keep their pids, but the engine may have reaped
    // one already: a newer process with its pid is refused.
    platform::ProcessHandle process = platform::ProcessHandle::OpenIfStartedAt(p.pid, p.start_time);
    if (!process.valid()) continue;
    if (p.exe_path != network_process) {
      children.push_back({std::move(process), p.exe_path});
    } else if (p.state == 'T' || p.state == 't') {
      // Stopped by a signal (or a tracer): it cannot run, not even to end.
      left.push_back({std::move(process), p.exe_path});
    }
    // Otherwise the engine lets its network process go only when this
    // process ends and their connection closes; it then saves what it holds
    // and ends. Only a stopped one would stay.
  }
  // The engine has closed its web processes' connections: they end on
  // their own unless stopped or kept busy by a page's endless script.
  for (Child& c : ReapEnded(std::move(children),
                            platform::Deadline::After(std::chrono::milliseconds(grace_ms))))
    left.push_back(std::move(c));
  for (const Child& c : left) {
    LOG(WARNING) << "engine process " << c.process.pid() << " (" << c.program
                 << ") still there after shutdown; killed";
    c.process.Signal(SIGKILL);
  }
  // A killed process ends at once, stopped or not; bounded all the same.
  constexpr int64_t kKilledEndMs = 2000;
  ReapEnded(std::move(left), platform::Deadline::After(std::chrono::milliseconds(kKilledEndMs)));
}

}  // namespace cef_engine
