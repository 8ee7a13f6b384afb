#ifndef CRASH_REPORT_SHARED_NAMES_H_
#define CRASH_REPORT_SHARED_NAMES_H_

// Names and words of the crash-report side that the main program, the
// update library and the crash kit share.

// The file name of the crash-report server program.
inline constexpr char kCrashReportProgramFile[] = "zumova_crash_report";

// What a process says, once, when it has no private folder for its local
// sockets (update windows, crash pipes): see platform::LocalSocketFolder.
inline constexpr char kLocalSocketSpeaker[] = "zumova";
inline constexpr char kNoLocalSocketConsequence[] = "updates and crash reports will not work";

#endif  // CRASH_REPORT_SHARED_NAMES_H_
