#ifndef COMMON_UTIL_DEBUG_LOG_H_
#define COMMON_UTIL_DEBUG_LOG_H_

// Writes "zcef ", then the printf-style formatted text cut to its first 1018
// characters (1023 in all), to the debug output in one call. No line end is
// added. Any thread may call.
void DebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same as DebugLog; callers use either.
void LogFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

#endif  // COMMON_UTIL_DEBUG_LOG_H_
