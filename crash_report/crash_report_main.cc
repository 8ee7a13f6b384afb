/*
 * Finds the dump folder beside the executable and runs the crash-report server there until its
 * heart beat signals or the longest wait passes, then cleans up.
 */
#include "crash_report/crash_report_main.h"

#include "crash_report/crash_report_server.h"
#include "platform/debug_output.h"

std::string DumpFolderBeside(const std::string& executable_path) {
  // Both separators count, so "C:\app\run.exe" gives "C:\app\". A path with neither gives an empty
  // folder, which leaves only the bare dump folder name.
  const size_t slash = executable_path.find_last_of("/\\");
  const std::string folder =
      slash == std::string::npos ? std::string() : executable_path.substr(0, slash + 1);
  return folder + kDumpFolderName;
}

int RunCrashReport(CrashReportServer* server, const std::string& executable_path,
                   const std::string& url) {
  server->start_server(DumpFolderBeside(executable_path), url);
  ManualResetEvent* stop_event = server->start_heart_beat();
  if (stop_event) {
    platform::WriteDebugOutput("zumova: begin wait for crash reporter server end...");
    stop_event->WaitFor(server->settings().longest_wait);
    platform::WriteDebugOutput("zumova: crash reporter server end!");
  }
  server->clear_up();
  return 0;
}
