#ifndef METRICS_CONSOLE_LINE_H_
#define METRICS_CONSOLE_LINE_H_

namespace qoe {

// Prints a console line to standard output when the configuration's verbose
// flag is set; nothing otherwise.
void consoleLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qoe

#endif  // METRICS_CONSOLE_LINE_H_
