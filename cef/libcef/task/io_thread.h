#ifndef CEF_LIBCEF_TASK_IO_THREAD_H_
#define CEF_LIBCEF_TASK_IO_THREAD_H_

#include <glib.h>

#include <atomic>
#include <memory>
#include <thread>

#include "libcef/task/task_thread.h"

namespace cef_task_internal {

// The layer-owned thread behind TID_IO: a std::thread iterating a main
// context of its own (pushed as its thread-default context).
class IoThread {
 public:
  // Starts the thread and returns once its task thread exists.
  IoThread();
  // Stops the loop and joins; the queued tasks are released on the IO thread.
  ~IoThread();
  IoThread(const IoThread&) = delete;
  IoThread& operator=(const IoThread&) = delete;

  const std::shared_ptr<TaskThread>& task_thread() const { return task_thread_; }
  bool IsCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  GMainContext* context_;
  std::atomic<bool> quit_{false};
  std::shared_ptr<TaskThread> task_thread_;
  std::thread thread_;
};

}  // namespace cef_task_internal

#endif  // CEF_LIBCEF_TASK_IO_THREAD_H_
