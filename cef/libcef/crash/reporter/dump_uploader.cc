#include "libcef/crash/reporter/dump_uploader.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "crash_report/crashkit/crash_report_sender.h"
#include "include/base/cef_logging.h"
#include "libcef/crash/crash_fields.h"

namespace cef_crash {
namespace {

constexpr char kUploadLockFile[] = ".upload_lock";
constexpr char kDumpPartName[] = "upload_file_minidump";

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Holds the folder's upload lock while it lives.
class FolderLock {
 public:
  explicit FolderLock(const std::string& path)
      : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  const int fd_;
};

}  // namespace

DumpUploader::DumpUploader(std::string folder, std::string server_url, Clock clock)
    : folder_(std::move(folder)),
      server_url_(std::move(server_url)),
      clock_(clock ? std::move(clock) : Clock([] { return std::time(nullptr); })) {}

int DumpUploader::UploadPending() {
  FolderLock lock(folder_ + "/" + kUploadLockFile);
  PruneDumps(folder_, clock_());
  crashkit::CrashReportSender sender(folder_ + "/" + kUploadCheckpointFile, clock_);
  sender.set_max_reports_per_day(kMaxUploadsPerDay);
  int sent = 0;
  for (const PendingDump& dump : ListDumps(folder_)) {
    if (!dump.has_fields) continue;
    const Fields fields = ParseFieldsText(ReadWhole(dump.fields_path));
    const crashkit::ReportResult result =
        sender.SendCrashReport(server_url_, fields, {{kDumpPartName, dump.dump_path}}, nullptr);
    if (result == crashkit::RESULT_SUCCEEDED) {
      ++sent;
      LOG(INFO) << "crash report sent: " << dump.dump_path;
      RemoveDump(dump);
    } else if (result == crashkit::RESULT_REJECTED) {
      LOG(WARNING) << "crash report refused by the server: " << dump.dump_path;
      RemoveDump(dump);
    } else {
      LOG(INFO) << (result == crashkit::RESULT_THROTTLED ? "crash reports: today's limit reached"
                                                         : "crash report not sent, kept for later: ")
                << (result == crashkit::RESULT_THROTTLED ? "" : dump.dump_path);
      break;
    }
  }
  return sent;
}

}  // namespace cef_crash
