#ifndef CRASH_REPORT_CRASHKIT_KIT_LOG_H_
#define CRASH_REPORT_CRASHKIT_KIT_LOG_H_

#include <string>

namespace crashkit {

// Where the crash kit's own debug lines go (refused peers, dropped messages,
// dump files that could not be written). By default they go to the debug
// output; a program routes them through its own logger.
using LogFunction = void (*)(const std::string& line);

void SetLogFunction(LogFunction function);

void KitLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace crashkit

#endif  // CRASH_REPORT_CRASHKIT_KIT_LOG_H_
