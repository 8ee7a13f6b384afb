#ifndef CRASH_REPORT_SHARED_NAMES_H_
#define CRASH_REPORT_SHARED_NAMES_H_

// Names of the crash-report side that the main program and the update
// library share.

// The file name of the crash-report server program.
inline constexpr char kCrashReportProgramFile[] = "zumova_crash_report";

#endif  // CRASH_REPORT_SHARED_NAMES_H_
