#ifndef CEF_LIBCEF_CRASH_REPORTER_DUMP_UPLOADER_H_
#define CEF_LIBCEF_CRASH_REPORTER_DUMP_UPLOADER_H_

#include <chrono>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "crash_report/crashkit/crash_report_sender.h"
#include "crash_report/crashkit/http_upload.h"
#include "libcef/crash/reporter/dump_files.h"

namespace cef_crash {

// Successful uploads per UTC day, counted in the folder's checkpoint file.
constexpr int kMaxUploadsPerDay = 5;
constexpr char kUploadCheckpointFile[] = "upload_checkpoint";
// Holds the folder's round; a process that takes it sends the dumps.
constexpr char kUploadLockFile[] = ".upload_lock";

struct UploadSettings {
  // Per dump.
  crashkit::TransferLimits transfer;
  // How long a round waits for another process's round to end before it
  // leaves the sending to that one.
  std::chrono::milliseconds lock_wait = std::chrono::seconds(10);
  // A dump no round could send this many times is dropped.
  int max_failed_rounds = 10;
};

// Sends the finished dumps of a crash reports folder to the crash server.
class DumpUploader {
 public:
  // `clock` gives the current time (null: the system's).
  DumpUploader(std::string folder, std::string server_url, Clock clock = nullptr,
               UploadSettings settings = UploadSettings());

  // One round: prunes the folder, then sends each finished dump as a
  // multipart POST: the dump as "upload_file_minidump" and each of its
  // fields as a field of that name. Dumps go by fewest failed rounds, then
  // the longest since a round tried them (never tried first), then oldest;
  // dumps finished while the round runs join it. Answers are read by
  // crashkit::DumpUploaderPolicy. A dump the server took (counted in the
  // day's limit) or refused is deleted. Any other answer, or none, keeps the
  // dump, marks it tried (so it goes behind the others next round) and ends
  // the round, as does the day's limit; a server error also counts one failed
  // round more against the dump, which is dropped at max_failed_rounds. One
  // round at a time per folder, across processes: a round that cannot have
  // the folder within lock_wait leaves the dumps to the one that has it.
  // A full disk stops no round, since each dump sent frees room: a count the
  // checkpoint file cannot take is kept for the uploader's life, so its
  // rounds keep to the day's limit, and a mark beside the file tells later
  // uploaders that the day's count is not known, so they send nothing more
  // that day (crashkit::CrashReportSender::set_send_when_uncountable). Tries
  // the folder cannot take are kept for the uploader's life too; since a
  // later start would read such a dump as never tried, the round goes on
  // past it to the others rather than end there. One thread at a time.
  // Answers how many were sent.
  int UploadPending();

 private:
  struct Tries {
    int failed_rounds = 0;
    time_t last_tried = 0;
  };

  // The folder's dumps, with the tries kept in memory for those whose files
  // could not take them.
  std::vector<PendingDump> Dumps();
  // Deletes `dump` with what is kept of it.
  void Forget(const PendingDump& dump);

  const std::string folder_;
  const std::string server_url_;
  const Clock clock_;
  const UploadSettings settings_;
  crashkit::CrashReportSender sender_;
  // By dump path: tries that the dump's tries file could not take.
  std::map<std::string, Tries> unrecorded_tries_;
};

}  // namespace cef_crash

#endif  // CEF_LIBCEF_CRASH_REPORTER_DUMP_UPLOADER_H_
