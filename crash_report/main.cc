// zumova_crash_report: receives crash dumps of the updater over the crash
// pipe and uploads them to the collector whose URL is the whole command line.

#include <string>

#include "crash_report/crash_report_main.h"
#include "crash_report/crash_report_server.h"
#include "crash_report/crashkit/kit_log.h"
#include "crash_report/server_log.h"
#include "platform/module_folder.h"

namespace {

void LogThroughServerLog(const std::string& line) { server_log("%s", line.c_str()); }

}  // namespace

int main(int argc, char** argv) {
  // The command line is one URL; should a caller split it, the parts are
  // joined again with single blanks.
  std::string url;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) url += ' ';
    url += argv[i];
  }
  crashkit::SetLogFunction(&LogThroughServerLog);
  CrashReportServer server;
  return RunCrashReport(&server, platform::ExecutablePath(), url);
}
