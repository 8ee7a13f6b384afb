#ifndef CRASH_REPORT_SERVER_LOG_H_
#define CRASH_REPORT_SERVER_LOG_H_

#include <string>

// Writes "Update:" and the printf-style formatted text to the debug output
// in one call. The text is cut to its first 1023 UTF-16 code units (at a
// character boundary). Any thread may call.
void server_log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The first `max_units` UTF-16 code units of UTF-8 `text`, never splitting a
// character.
std::string CutToUtf16Units(const std::string& text, size_t max_units);

#endif  // CRASH_REPORT_SERVER_LOG_H_
