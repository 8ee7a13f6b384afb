#ifndef CEF_INCLUDE_WRAPPER_CEF_HELPERS_H_
#define CEF_INCLUDE_WRAPPER_CEF_HELPERS_H_

#include <cstdio>
#include <cstdlib>

#include "include/cef_task.h"

namespace cef_helpers_internal {
// Writes "Check failed: <condition>" with the place and ends the process.
[[noreturn]] inline void ThreadCheckFailed(const char* file, int line, const char* condition) {
  std::fprintf(stderr, "[%s:%d] Check failed: %s\n", file, line, condition);
  std::fflush(stderr);
  std::abort();
}
}  // namespace cef_helpers_internal

// Debug-build assertions of the calling thread. In release builds (NDEBUG)
// the condition is not evaluated.
#ifdef NDEBUG
#define CEF_HELPERS_THREAD_CHECK_(condition) ((void)0)
#else
#define CEF_HELPERS_THREAD_CHECK_(condition) \
  ((condition) ? (void)0                     \
               : cef_helpers_internal::ThreadCheckFailed(__FILE__, __LINE__, #condition))
#endif

#define CEF_REQUIRE_UI_THREAD() CEF_HELPERS_THREAD_CHECK_(CefCurrentlyOn(TID_UI))
#define CEF_REQUIRE_IO_THREAD() CEF_HELPERS_THREAD_CHECK_(CefCurrentlyOn(TID_IO))
#define CEF_REQUIRE_RENDERER_THREAD() CEF_HELPERS_THREAD_CHECK_(CefCurrentlyOn(TID_RENDERER))

#endif  // CEF_INCLUDE_WRAPPER_CEF_HELPERS_H_
