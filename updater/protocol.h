#ifndef UPDATER_PROTOCOL_H_
#define UPDATER_PROTOCOL_H_

#include <string>

namespace helper {

// The two ends of the update protocol, chosen by the "app" member of the
// initialisation text.
enum AppType { kAppClient = 0, kAppUpdater = 1, kAppClientAsync = 2 };

// Minimum level of the logger, chosen by the "logver" member.
enum LogLevel { kLogVerbose = 0, kLogInfo = 1, kLogWarning = 2, kLogError = 3 };

// Message ids; 3 is used by neither end.
enum MsgId {
  kMsgExitProcess = 1,
  kMsgPackageProgress = 2,
  kMsgNewVersionAvailable = 4,
  kMsgCheckUpdate = 5,
  kMsgStartInstall = 6,
  kMsgStartDownload = 7,
  kMsgDownloadResult = 8,
  kMsgError = 9,
};

// Index of `name` among "client", "updater", "client_async" (exact,
// case-sensitive); 0 when it is none of them.
int AppTypeFromName(const std::string& name);
// "client", "updater", "client_async"; "" for any other index.
const char* AppTypeName(int type);

// Index of `name` among "verbose", "info", "warning", "error"; 3 otherwise.
int LogLevelFromName(const std::string& name);
// The level's name; "" outside 0..3.
const char* LogLevelName(int level);

// File names of the program and the library that the client end copies
// into its work folder and starts from there, beside the crash-report
// server (kCrashReportProgramFile).
extern const char kUpdaterProgramFile[];
extern const char kLibraryFile[];

}  // namespace helper

#endif  // UPDATER_PROTOCOL_H_
