#include "libcef/engine/browser/engine_signal.h"

#include <deque>
#include <utility>

#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"

namespace cef_engine {
namespace {

// Handlers nest (a handler's call may make the engine emit another signal);
// touched on the UI thread only.
int g_signal_depth = 0;

std::deque<std::function<void()>>& WaitingWork() {
  static auto* work = new std::deque<std::function<void()>>();
  return *work;
}

// A handler that runs a nested loop would see the task inside it; the work
// then waits for the next turn.
constexpr int64_t kRetryInSignalMs = 10;

void RunWaitingWorkTask() {
  if (InEngineSignal()) {
    CefPostDelayedTask(TID_UI, RunWaitingWorkTask, kRetryInSignalMs);
    return;
  }
  RunWorkWaitingForSignalsEnd();
}

}  // namespace

SignalScope::SignalScope() {
  CEF_REQUIRE_UI_THREAD();
  ++g_signal_depth;
}

SignalScope::~SignalScope() { --g_signal_depth; }

bool InEngineSignal() {
  CEF_REQUIRE_UI_THREAD();
  return g_signal_depth > 0;
}

int EngineSignalDepth() {
  CEF_REQUIRE_UI_THREAD();
  return g_signal_depth;
}

void RunOutsideEngineSignals(std::function<void()> work) {
  CEF_REQUIRE_UI_THREAD();
  if (!InEngineSignal()) {
    work();
    return;
  }
  auto& waiting = WaitingWork();
  waiting.push_back(std::move(work));
  // One task serves all the work queued before it runs.
  if (waiting.size() == 1) CefPostTask(TID_UI, RunWaitingWorkTask);
}

void RunWorkWaitingForSignalsEnd() {
  auto& waiting = WaitingWork();
  while (!waiting.empty()) {
    std::function<void()> work = std::move(waiting.front());
    waiting.pop_front();
    work();
  }
}

}  // namespace cef_engine
