#include "libcef/task/task_thread.h"

#include <algorithm>
#include <utility>

namespace cef_task_internal {

struct TaskThread::QueueSource {
  GSource base;
  TaskThread* owner;
};

struct TaskThread::DelayedTask {
  std::weak_ptr<TaskThread> owner;
  GSource* source;
  CefRefPtr<CefTask> task;
};

GSourceFuncs TaskThread::queue_source_funcs_ = {
    nullptr, nullptr, &TaskThread::DispatchQueue, nullptr, nullptr, nullptr,
};

TaskThread::TaskThread(CefThreadId id, GMainContext* context)
    : id_(id), context_(g_main_context_ref(context)), owner_(std::this_thread::get_id()) {
  queue_source_ = g_source_new(&queue_source_funcs_, sizeof(QueueSource));
  reinterpret_cast<QueueSource*>(queue_source_)->owner = this;
  g_source_set_name(queue_source_, "cef task queue");
  g_source_set_ready_time(queue_source_, -1);
  g_source_attach(queue_source_, context_);
}

TaskThread::~TaskThread() {
  Stop();
  g_source_unref(queue_source_);
  g_main_context_unref(context_);
}

bool TaskThread::Post(CefRefPtr<CefTask> task) {
  if (!task) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!accepting_) return false;
  const bool was_empty = queue_.empty();
  queue_.push_back(std::move(task));
  // Wake the context only on the empty -> non-empty step: a non-empty queue
  // already has a dispatch pending. Done under the lock so that Stop() can
  // never destroy the source between the push and the wake-up.
  if (was_empty) g_source_set_ready_time(queue_source_, 0);
  return true;
}

bool TaskThread::PostDelayed(CefRefPtr<CefTask> task, int64_t delay_ms) {
  if (delay_ms <= 0) return Post(std::move(task));
  if (!task) return false;
  const guint interval = static_cast<guint>(std::min<int64_t>(delay_ms, G_MAXUINT));
  std::lock_guard<std::mutex> lock(mutex_);
  if (!accepting_) return false;
  GSource* source = g_timeout_source_new(interval);
  auto* delayed = new DelayedTask{weak_from_this(), source, std::move(task)};
  g_source_set_callback(source, &TaskThread::RunDelayed, delayed, &TaskThread::FreeDelayed);
  delayed_sources_.push_back(source);  // keeps the creation reference
  g_source_attach(source, context_);
  return true;
}

void TaskThread::Stop() {
  std::deque<CefRefPtr<CefTask>> dropped;
  std::vector<GSource*> delayed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!accepting_) return;
    accepting_ = false;
    dropped.swap(queue_);
    delayed.swap(delayed_sources_);
  }
  stopped_.store(true);
  g_source_destroy(queue_source_);
  for (GSource* source : delayed) {
    g_source_destroy(source);  // releases its task through FreeDelayed
    g_source_unref(source);
  }
}

gboolean TaskThread::DispatchQueue(GSource* source, GSourceFunc, gpointer) {
  TaskThread* self = reinterpret_cast<QueueSource*>(source)->owner;
  // A task may unbind this thread; keep the object alive until the batch ends.
  std::shared_ptr<TaskThread> keep = self->shared_from_this();
  self->RunQueued();
  return G_SOURCE_CONTINUE;
}

void TaskThread::RunQueued() {
  // Clear the ready time before taking the batch: a post that lands after
  // the swap sets it again and gets its own dispatch.
  g_source_set_ready_time(queue_source_, -1);
  std::deque<CefRefPtr<CefTask>> batch;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    batch.swap(queue_);
  }
  // Tasks posted while this batch runs wait for the next dispatch, so a task
  // that re-posts itself cannot starve the context's other sources.
  for (auto& task : batch) {
    if (stopped_.load()) break;
    task->Execute();
    task = nullptr;
  }
}

gboolean TaskThread::RunDelayed(gpointer data) {
  auto* delayed = static_cast<DelayedTask*>(data);
  if (std::shared_ptr<TaskThread> owner = delayed->owner.lock()) {
    {
      std::lock_guard<std::mutex> lock(owner->mutex_);
      auto& sources = owner->delayed_sources_;
      auto it = std::find(sources.begin(), sources.end(), delayed->source);
      if (it == sources.end()) return G_SOURCE_REMOVE;  // stopped meanwhile
      sources.erase(it);
    }
    g_source_unref(delayed->source);  // the context still holds the source while it dispatches
    delayed->task->Execute();
  }
  return G_SOURCE_REMOVE;
}

void TaskThread::FreeDelayed(gpointer data) { delete static_cast<DelayedTask*>(data); }

}  // namespace cef_task_internal
