/*
 * Prints printf-style console lines to standard output only when verboseLog is set, flushing each
 * at once.
 */
#include "metrics/console_line.h"

#include <cstdarg>
#include <cstdio>

#include "metrics/metrion_settings.h"

namespace qoe {

void consoleLine(const char* format, ...) {
  if (!verboseLog()) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
  std::fflush(stdout);
}

}  // namespace qoe
