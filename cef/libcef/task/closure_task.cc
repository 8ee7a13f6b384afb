/*
 * Wraps a std::function as a reference-counted CefTask, so closures can be posted through the
 * task-based CefPostTask and CefPostDelayedTask.
 */
#include "include/wrapper/cef_closure_task.h"

#include <utility>

namespace {

class ClosureTask : public CefTask {
 public:
  explicit ClosureTask(std::function<void()> closure) : closure_(std::move(closure)) {}
  void Execute() override {
    // An empty closure makes the task do nothing, instead of throwing std::bad_function_call.
    if (closure_) closure_();
  }

 private:
  std::function<void()> closure_;
  IMPLEMENT_REFCOUNTING(ClosureTask);
};

}  // namespace

CefRefPtr<CefTask> CefCreateClosureTask(std::function<void()> closure) {
  return new ClosureTask(std::move(closure));
}

bool CefPostTask(CefThreadId threadId, std::function<void()> closure) {
  return CefPostTask(threadId, CefCreateClosureTask(std::move(closure)));
}

bool CefPostDelayedTask(CefThreadId threadId, std::function<void()> closure, int64_t delay_ms) {
  return CefPostDelayedTask(threadId, CefCreateClosureTask(std::move(closure)), delay_ms);
}
