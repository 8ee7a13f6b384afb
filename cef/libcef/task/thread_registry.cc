/*
 * Keeps one TaskThread per named thread id in a process-wide registry guarded by a mutex. Bind
 * creates the entry for the calling thread, and FindThread looks entries up and starts the IO
 * thread lazily. Shutdown and UnregisterRendererThread take entries out under the lock but stop
 * them only after releasing it. The io_allowed flag keeps TID_IO from restarting after Shutdown
 * until the UI thread is bound again.
 */
#include "libcef/task/thread_registry.h"

#include <mutex>
#include <utility>

#include "include/base/cef_logging.h"
#include "libcef/task/io_thread.h"
#include "libcef/task/task_internal.h"
#include "platform/debug_output.h"

namespace cef_task_internal {
namespace {

// Ids 0 through TID_RENDERER index the threads array.
constexpr int kThreadCount = TID_RENDERER + 1;

struct Registry {
  std::mutex mutex;
  std::shared_ptr<TaskThread> threads[kThreadCount];
  std::unique_ptr<IoThread> io;
  bool io_allowed = true;
};

Registry& GetRegistry() {
  // Never destroyed: threads may still post while the process exits.
  static Registry* registry = new Registry;
  return *registry;
}

GMainContext* CurrentThreadDefaultContext() {
  GMainContext* context = g_main_context_get_thread_default();
  return context ? context : g_main_context_default();
}

bool Bind(CefThreadId id, GMainContext* context) {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Binding again from the same thread with the same context succeeds without change. Any other
  // rebinding answers false.
  if (r.threads[id]) return r.threads[id]->IsCurrent() && r.threads[id]->context() == context;
  r.threads[id] = std::make_shared<TaskThread>(id, context);
  if (id == TID_UI) r.io_allowed = true;
  return true;
}

}  // namespace

bool IsValidThreadId(int id) { return id >= 0 && id < kThreadCount; }

std::shared_ptr<TaskThread> FindRunningThread(CefThreadId id) {
  if (!IsValidThreadId(id)) return nullptr;
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.threads[id];
}

std::shared_ptr<TaskThread> FindThread(CefThreadId id) {
  if (!IsValidThreadId(id)) return nullptr;
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // The IoThread constructor blocks until its thread has built its TaskThread, so the entry is set
  // before the lock is released.
  if (id == TID_IO && !r.threads[TID_IO] && r.io_allowed) {
    // The IO thread does not take this lock before it reports itself started.
    r.io = std::make_unique<IoThread>();
    r.threads[TID_IO] = r.io->task_thread();
  }
  return r.threads[id];
}

std::shared_ptr<TaskThread> FindCurrentThread() {
  GMainContext* current_context = CurrentThreadDefaultContext();
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::shared_ptr<TaskThread> found;
  for (const auto& thread : r.threads) {
    if (!thread || !thread->IsCurrent()) continue;
    // A context match wins at once; otherwise the lowest id bound to this thread is kept.
    if (thread->context() == current_context) return thread;
    if (!found) found = thread;
  }
  return found;
}

bool InitUiThread() { return Bind(TID_UI, g_main_context_default()); }

void Shutdown() {
  std::unique_ptr<IoThread> io;
  std::shared_ptr<TaskThread> ui;
  {
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Destroying the IoThread joins it, and that cannot be done from the IO thread itself.
    if (r.io && r.io->IsCurrent()) {
      platform::WriteDebugOutput("cef task: Shutdown called on the IO thread; ignored");
      return;
    }
    io = std::move(r.io);
    r.threads[TID_IO].reset();
    ui = std::move(r.threads[TID_UI]);
    // Cleared so that a later FindThread(TID_IO) does not start a new IO thread during or after
    // shutdown.
    r.io_allowed = false;
  }
  DCHECK(!ui || ui->IsCurrent()) << __func__ << " called off its thread";
  // Joined outside the lock: IO tasks may still post to the UI thread, which
  // keeps accepting until the IO thread has ended.
  io.reset();
  if (ui) ui->Stop();
}

bool RegisterRendererThread() { return Bind(TID_RENDERER, CurrentThreadDefaultContext()); }

void UnregisterRendererThread() {
  std::shared_ptr<TaskThread> renderer;
  {
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    renderer = std::move(r.threads[TID_RENDERER]);
  }
  DCHECK(!renderer || renderer->IsCurrent()) << __func__ << " called off its thread";
  if (renderer) renderer->Stop();
}

GMainContext* GetContextForThread(CefThreadId id) {
  // This lookup may start TID_IO as a side effect.
  std::shared_ptr<TaskThread> thread = FindThread(id);
  return thread ? thread->context() : nullptr;
}

}  // namespace cef_task_internal
