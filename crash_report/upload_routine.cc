/*
 * Uploads one dump file. The file's name must contain ".dmp" and the file must exist; then it is
 * sent, with fixed product fields and its uuid, through a sender whose checkpoint file holds the
 * daily count. Only RESULT_FAILED is retried, with pauses that grow by the settings' step. Every
 * path ends in server->UploadDone().
 */
#include "crash_report/upload_routine.h"

#include <map>

#include "crash_report/crash_report_server.h"
#include "crash_report/crashkit/crash_report_sender.h"
#include "crash_report/server_log.h"
#include "platform/directory.h"

namespace {

size_t NameStart(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  // For "a/b\c.dmp" the last separator is the backslash at index 3, so the name starts at 4.
  return slash == std::string::npos ? 0 : slash + 1;
}

bool HasDumpName(const std::string& path) {
  return path.find(".dmp", NameStart(path)) != std::string::npos;
}

}  // namespace

std::string DumpUuid(const std::string& dump_path) {
  const size_t start = NameStart(dump_path);
  // For "d/ab.dmp" start is 2 and ".dmp" is at 4, giving "ab"; "d/ab.dmp.x" gives "ab" too.
  const size_t dmp = dump_path.find(".dmp", start);
  if (dmp == std::string::npos) return std::string();
  return dump_path.substr(start, dmp - start);
}

void UploadRoutine(CrashReportServer* server, const std::string& dump_path) {
  // The file's own name must hold ".dmp"; a folder name that does is no dump.
  const std::string uuid = DumpUuid(dump_path);
  if (!HasDumpName(dump_path) || !platform::PathExists(dump_path)) {
    server_log("file error: %s \n", dump_path.c_str());
    server->UploadDone();
    return;
  }
  crashkit::CrashReportSender sender(server->settings().checkpoint_file);
  sender.set_max_reports_per_day(kMaxReportsPerDay);
  const std::map<std::string, std::string> parameters = {
      {"ProductName", kProductName}, {"Version", kProductVersion}, {"uuid", uuid}};
  const std::map<std::string, std::string> files = {{"upload_file_minidump", dump_path}};

  const auto step = server->settings().retry_pause_step;
  std::string response;
  auto pause = std::chrono::milliseconds(0);
  for (int attempt = 1;; ++attempt) {
    server_log("try uploading the %d time uuid: %s \n", attempt, uuid.c_str());
    const crashkit::ReportResult result = sender.SendCrashReport(
        server->upload_url(), parameters, files, &response, server->uploads_ending());
    // Sent, rejected, over the daily limit or not countable (a full disk).
    if (result != crashkit::RESULT_FAILED) break;
    pause += step;
    // With a 1-second step: attempt 1 fails and pauses 1s, attempt 2 fails and pauses 2s, and
    // after attempt 3 the pause is 3s, which is over 2s, so there are at most three sends.
    if (pause > 2 * step) break;
    // A true from UploadsEndWithin stops retrying during the pause.
    if (server->UploadsEndWithin(pause)) break;
  }
  // response holds whatever the last attempt left in it.
  server_log("report response: %s \n", response.c_str());
  server->UploadDone();
}
