#ifndef CRASH_REPORT_CRASH_REPORT_MAIN_H_
#define CRASH_REPORT_CRASH_REPORT_MAIN_H_

#include <string>

class CrashReportServer;

// The dump folder of a program at `executable_path`: its folder (up to and
// including the last "/") + "zumova_dumps".
std::string DumpFolderBeside(const std::string& executable_path);

// The program's entry: serves crash clients with dumps in the folder beside
// `executable_path` and uploads them to `url` until the heart beat finds the
// server idle or the longest wait has passed, then cleans up. Returns the
// exit code, always 0.
int RunCrashReport(CrashReportServer* server, const std::string& executable_path,
                   const std::string& url);

#endif  // CRASH_REPORT_CRASH_REPORT_MAIN_H_
