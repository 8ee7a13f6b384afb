#ifndef NAMES_PRODUCT_NAMES_H_
#define NAMES_PRODUCT_NAMES_H_

// Names that more than one deliverable must spell alike: the main program,
// the update library and the crash-report server each compile this one
// header, so none of them owns the others' names.

// The file name of the crash-report server program.
inline constexpr char kCrashReportProgramFile[] = "zumova_crash_report";

// What a process says, once, when it has no private folder for its local
// sockets (update windows, crash pipes): see platform::LocalSocketFolder.
inline constexpr char kLocalSocketSpeaker[] = "zumova";
inline constexpr char kNoLocalSocketConsequence[] = "updates and crash reports will not work";

#endif  // NAMES_PRODUCT_NAMES_H_
