#include <utility>

#include "include/cef_task.h"
#include "libcef/task/thread_registry.h"

namespace {

using cef_task_internal::FindThread;
using cef_task_internal::TaskThread;

// A runner names a thread id; the thread is looked up at each post, so a
// runner taken before TID_IO started (or after a renderer re-registered)
// still reaches the running thread.
class TaskRunnerImpl : public CefTaskRunner {
 public:
  explicit TaskRunnerImpl(CefThreadId id) : id_(id) {}

  bool IsSame(CefRefPtr<CefTaskRunner> that) override {
    auto* other = static_cast<TaskRunnerImpl*>(that.get());
    return other && other->id_ == id_;
  }
  bool BelongsToCurrentThread() override { return CefCurrentlyOn(id_); }
  bool BelongsToThread(CefThreadId threadId) override { return threadId == id_; }
  bool PostTask(CefRefPtr<CefTask> task) override { return CefPostTask(id_, std::move(task)); }
  bool PostDelayedTask(CefRefPtr<CefTask> task, int64_t delay_ms) override {
    return CefPostDelayedTask(id_, std::move(task), delay_ms);
  }

 private:
  const CefThreadId id_;
  IMPLEMENT_REFCOUNTING(TaskRunnerImpl);
};

}  // namespace

CefRefPtr<CefTaskRunner> CefTaskRunner::GetForCurrentThread() {
  std::shared_ptr<TaskThread> thread = cef_task_internal::FindCurrentThread();
  if (!thread) return nullptr;
  return new TaskRunnerImpl(thread->id());
}

CefRefPtr<CefTaskRunner> CefTaskRunner::GetForThread(CefThreadId threadId) {
  if (!cef_task_internal::IsValidThreadId(threadId)) return nullptr;
  return new TaskRunnerImpl(threadId);
}

bool CefCurrentlyOn(CefThreadId threadId) {
  // TID_IO is not started just to answer this question.
  std::shared_ptr<TaskThread> thread = cef_task_internal::FindRunningThread(threadId);
  return thread && thread->IsCurrent();
}

bool CefPostTask(CefThreadId threadId, CefRefPtr<CefTask> task) {
  std::shared_ptr<TaskThread> thread = FindThread(threadId);
  return thread && thread->Post(std::move(task));
}

bool CefPostDelayedTask(CefThreadId threadId, CefRefPtr<CefTask> task, int64_t delay_ms) {
  std::shared_ptr<TaskThread> thread = FindThread(threadId);
  return thread && thread->PostDelayed(std::move(task), delay_ms);
}
