#ifndef CEF_LIBCEF_TASK_THREAD_REGISTRY_H_
#define CEF_LIBCEF_TASK_THREAD_REGISTRY_H_

#include <memory>

#include "include/cef_task.h"
#include "libcef/task/task_thread.h"

namespace cef_task_internal {

// The running thread bound to `id`, or null. TID_IO is started here when it
// is allowed and not running yet.
std::shared_ptr<TaskThread> FindThread(CefThreadId id);
// The same without starting TID_IO.
std::shared_ptr<TaskThread> FindRunningThread(CefThreadId id);

// The named thread the caller runs on, or null. A thread bound under two
// ids (a test thread may be both UI and renderer) answers the one whose
// context is its current thread-default context.
std::shared_ptr<TaskThread> FindCurrentThread();

bool IsValidThreadId(int id);

}  // namespace cef_task_internal

#endif  // CEF_LIBCEF_TASK_THREAD_REGISTRY_H_
