#ifndef COMMON_UTIL_CRASH_FILTER_H_
#define COMMON_UTIL_CRASH_FILTER_H_

// After the main window is gone, any fatal fault ends the process at once and
// silently (no core dump, no error report). Stays for the rest of the process.
void InstallSilentCrashFilter();

#endif  // COMMON_UTIL_CRASH_FILTER_H_
