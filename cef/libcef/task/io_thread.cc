#include "libcef/task/io_thread.h"

#include <future>

namespace cef_task_internal {

IoThread::IoThread() : context_(g_main_context_new()) {
  std::promise<std::shared_ptr<TaskThread>> started;
  std::future<std::shared_ptr<TaskThread>> ready = started.get_future();
  thread_ = std::thread([this, &started] {
    g_main_context_push_thread_default(context_);
    // The task thread is made here so that it belongs to this thread.
    std::shared_ptr<TaskThread> task_thread = std::make_shared<TaskThread>(TID_IO, context_);
    started.set_value(task_thread);
    // A flag and a wake-up end the loop: a GMainLoop quit that lands
    // before its run starts would be lost.
    while (!quit_.load()) g_main_context_iteration(context_, TRUE);
    task_thread->Stop();
    task_thread.reset();
    g_main_context_pop_thread_default(context_);
  });
  task_thread_ = ready.get();
}

IoThread::~IoThread() {
  quit_.store(true);
  g_main_context_wakeup(context_);
  thread_.join();
  task_thread_.reset();
  g_main_context_unref(context_);
}

}  // namespace cef_task_internal
