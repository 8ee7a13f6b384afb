#ifndef PLATFORM_THREAD_CHECKER_H_
#define PLATFORM_THREAD_CHECKER_H_

#include <mutex>
#include <thread>

namespace platform {

// Remembers one thread and tells whether the caller runs on it: the entry
// check of code that belongs to a thread the browser layer does not name (an
// event loop's worker, the thread a library was started on). Made bound to the
// constructing thread. Detach() unbinds it, and the next check binds it to
// the thread that makes it: for an object made on one thread and then owned
// by another.
class ThreadChecker {
 public:
  ThreadChecker();
  ThreadChecker(const ThreadChecker&) = delete;
  ThreadChecker& operator=(const ThreadChecker&) = delete;

  // True on the bound thread; binds to the caller when detached.
  bool CalledOnBoundThread() const;
  void Detach();

 private:
  mutable std::mutex mutex_;
  mutable std::thread::id bound_;  // default (no thread) while detached
};

// Whether the caller is the process's first thread, the one main() runs on:
// the thread that drives the toolkit.
bool OnMainThread();

// Writes "Check failed: <what>. <function> called off its thread" to the
// debug output and aborts.
[[noreturn]] void ThreadCheckFailed(const char* file, int line, const char* function,
                                    const char* what);

}  // namespace platform

// At the entry of a function bound to `checker`'s thread. Debug builds only,
// like DCHECK: with NDEBUG the checker is not asked.
#if defined(NDEBUG)
#define DCHECK_ON_BOUND_THREAD(checker) \
  do {                                  \
    (void)(checker);                    \
  } while (0)
#else
#define DCHECK_ON_BOUND_THREAD(checker)                                 \
  do {                                                                  \
    if (!(checker).CalledOnBoundThread())                               \
      ::platform::ThreadCheckFailed(__FILE__, __LINE__, __func__,       \
                                    #checker ".CalledOnBoundThread()"); \
  } while (0)
#endif

// At the entry of a function that drives the toolkit. Debug builds only.
#if defined(NDEBUG)
#define DCHECK_ON_MAIN_THREAD() \
  do {                          \
  } while (0)
#else
#define DCHECK_ON_MAIN_THREAD()                                                                \
  do {                                                                                         \
    if (!::platform::OnMainThread())                                                           \
      ::platform::ThreadCheckFailed(__FILE__, __LINE__, __func__, "platform::OnMainThread()"); \
  } while (0)
#endif

#endif  // PLATFORM_THREAD_CHECKER_H_
