#ifndef CEF_INCLUDE_WRAPPER_CEF_CLOSURE_TASK_H_
#define CEF_INCLUDE_WRAPPER_CEF_CLOSURE_TASK_H_

#include <cstdint>
#include <functional>

#include "include/cef_task.h"

// A task that runs a function object. The function (and whatever it holds)
// is released with the task, on the thread that drops the last reference.
CefRefPtr<CefTask> CefCreateClosureTask(std::function<void()> closure);

// Shorthands for posting a function object to a named thread.
bool CefPostTask(CefThreadId threadId, std::function<void()> closure);
bool CefPostDelayedTask(CefThreadId threadId, std::function<void()> closure, int64_t delay_ms);

#endif  // CEF_INCLUDE_WRAPPER_CEF_CLOSURE_TASK_H_
