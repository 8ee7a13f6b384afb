#ifndef CEF_LIBCEF_TASK_TASK_THREAD_H_
#define CEF_LIBCEF_TASK_TASK_THREAD_H_

#include <glib.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "include/cef_task.h"

namespace cef_task_internal {

// One named thread as the task system sees it: the thread that owns a GLib
// main context, and the queue of tasks that context runs in posting order.
// Posting may happen from any thread; the queued tasks run from one source
// attached to the context, so they never run inside the posting call.
class TaskThread : public std::enable_shared_from_this<TaskThread> {
 public:
  // Binds the calling thread and `context` (a reference is taken).
  TaskThread(CefThreadId id, GMainContext* context);
  ~TaskThread();
  TaskThread(const TaskThread&) = delete;
  TaskThread& operator=(const TaskThread&) = delete;

  CefThreadId id() const { return id_; }
  GMainContext* context() const { return context_; }
  bool IsCurrent() const { return std::this_thread::get_id() == owner_; }

  // False once Stop() ran; the task is then released unrun.
  bool Post(CefRefPtr<CefTask> task);
  bool PostDelayed(CefRefPtr<CefTask> task, int64_t delay_ms);

  // Refuses further tasks and releases every queued and delayed task unrun.
  // Call on the owning thread, or once that thread no longer runs the
  // context.
  void Stop();

 private:
  struct DelayedTask;
  struct QueueSource;

  static GSourceFuncs queue_source_funcs_;
  static gboolean DispatchQueue(GSource* source, GSourceFunc, gpointer);
  static gboolean RunDelayed(gpointer data);
  static void FreeDelayed(gpointer data);
  void RunQueued();

  const CefThreadId id_;
  GMainContext* const context_;
  const std::thread::id owner_;
  GSource* queue_source_;
  std::atomic<bool> stopped_{false};

  std::mutex mutex_;
  std::deque<CefRefPtr<CefTask>> queue_;  // guarded by mutex_
  std::vector<GSource*> delayed_sources_;  // guarded by mutex_, each referenced
  bool accepting_ = true;  // guarded by mutex_
};

}  // namespace cef_task_internal

#endif  // CEF_LIBCEF_TASK_TASK_THREAD_H_
