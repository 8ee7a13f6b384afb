/*
 * Formats a printf-style line and hands it to the function set by SetLogFunction, or to the
 * platform debug output when none is set.
 */
#include "crash_report/crashkit/kit_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "platform/debug_output.h"

namespace crashkit {
namespace {

std::atomic<LogFunction> g_log_function{nullptr};

}  // namespace

void SetLogFunction(LogFunction function) { g_log_function.store(function); }

void KitLog(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  // Output longer than 1023 characters is cut; the buffer is always terminated.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  LogFunction function = g_log_function.load();
  if (function) {
    function(text);
  } else {
    platform::WriteDebugOutput(text);
  }
}

}  // namespace crashkit
