/*
 * Keeps a ThreadChecker's binding as a mutex-guarded thread id, where the default id means
 * unbound. Also holds the main-thread test and the failure path that the check macros call before
 * aborting.
 */
#include "platform/thread_checker.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/debug_output.h"

namespace platform {

ThreadChecker::ThreadChecker() : bound_(std::this_thread::get_id()) {}

bool ThreadChecker::CalledOnBoundThread() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A detached checker binds lazily to the first thread that asks, and the mutex lets only one of
  // two racing first askers win.
  if (bound_ == std::thread::id()) bound_ = std::this_thread::get_id();
  return bound_ == std::this_thread::get_id();
}

void ThreadChecker::Detach() {
  std::lock_guard<std::mutex> lock(mutex_);
  bound_ = std::thread::id();
}

bool OnMainThread() { return ::syscall(SYS_gettid) == ::getpid(); }

void ThreadCheckFailed(const char* file, int line, const char* function, const char* what) {
  WriteDebugOutput(std::string(file) + "(" + std::to_string(line) + "): Check failed: " + what +
                   ". " + function + " called off its thread");
  std::abort();
}

}  // namespace platform
