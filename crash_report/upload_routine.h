#ifndef CRASH_REPORT_UPLOAD_ROUTINE_H_
#define CRASH_REPORT_UPLOAD_ROUTINE_H_

#include <string>

class CrashReportServer;

constexpr char kProductName[] = "zumova_update";
constexpr char kProductVersion[] = "1.0.0";
constexpr int kMaxReportsPerDay = 5;

// The upload work item of one dump file: sends it with its form fields to
// the server's upload URL, retrying failed sends, within the daily limit;
// the file stays. Ends by counting the pending upload down.
void UploadRoutine(CrashReportServer* server, const std::string& dump_path);

// The dump's GUID: the text between the last "/" or "\" of `dump_path` and
// the first ".dmp" after it; "" when the name holds no ".dmp".
std::string DumpUuid(const std::string& dump_path);

#endif  // CRASH_REPORT_UPLOAD_ROUTINE_H_
