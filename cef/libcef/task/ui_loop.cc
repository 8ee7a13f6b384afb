/*
 * Runs the UI thread's main context, either until a condition holds or as a nested GMainLoop that
 * QuitUiLoop ends. UiLoops tracks the running loops so that a quit reaches only the innermost one.
 */
#include <algorithm>
#include <vector>

#include "libcef/task/task_internal.h"
#include "libcef/task/thread_registry.h"
#include "platform/debug_output.h"

namespace cef_task_internal {
namespace {

// The running UI loops, innermost last; touched on the UI thread only.
std::vector<GMainLoop*>& UiLoops() {
  static std::vector<GMainLoop*>* loops = new std::vector<GMainLoop*>;
  return *loops;
}

gboolean MarkExpired(gpointer data) {
  *static_cast<bool*>(data) = true;
  return G_SOURCE_REMOVE;
}

}  // namespace

bool RunContextUntil(GMainContext* context, const std::function<bool()>& done,
                     int64_t max_wait_ms) {
  bool expired = false;
  // A negative bound becomes 0, and one above G_MAXUINT is clamped, to fit the guint that a
  // timeout source takes.
  const int64_t bound = std::min<int64_t>(std::max<int64_t>(max_wait_ms, 0), G_MAXUINT);
  GSource* guard = g_timeout_source_new(static_cast<guint>(bound));
  g_source_set_callback(guard, &MarkExpired, &expired, nullptr);
  g_source_attach(guard, context);
  while (!done() && !expired) g_main_context_iteration(context, TRUE);
  // The guard's callback points at the local expired, so the guard must be destroyed before
  // returning.
  g_source_destroy(guard);
  g_source_unref(guard);
  // Answers done() again, so a wait that expired but finished anyway still reports true.
  return done();
}

bool RunUiUntil(const std::function<bool()>& done, int64_t max_wait_ms) {
  std::shared_ptr<TaskThread> ui = FindRunningThread(TID_UI);
  if (!ui || !ui->IsCurrent()) {
    platform::WriteDebugOutput("cef task: RunUiUntil called off the UI thread");
    return false;
  }
  return RunContextUntil(ui->context(), done, max_wait_ms);
}

void RunUiLoop() {
  std::shared_ptr<TaskThread> ui = FindRunningThread(TID_UI);
  if (!ui || !ui->IsCurrent()) {
    platform::WriteDebugOutput("cef task: RunUiLoop called off the UI thread");
    return;
  }
  GMainLoop* loop = g_main_loop_new(ui->context(), FALSE);
  UiLoops().push_back(loop);
  // Drops this reference so the running loop does not keep the UI TaskThread alive.
  ui.reset();
  g_main_loop_run(loop);
  UiLoops().pop_back();
  g_main_loop_unref(loop);
}

void QuitUiLoop() {
  if (!CefCurrentlyOn(TID_UI)) {
    platform::WriteDebugOutput("cef task: QuitUiLoop called off the UI thread");
    return;
  }
  // With no loop running, the quit does nothing.
  if (!UiLoops().empty()) g_main_loop_quit(UiLoops().back());
}

}  // namespace cef_task_internal
