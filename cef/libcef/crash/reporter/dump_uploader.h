#ifndef CEF_LIBCEF_CRASH_REPORTER_DUMP_UPLOADER_H_
#define CEF_LIBCEF_CRASH_REPORTER_DUMP_UPLOADER_H_

#include <string>

#include "libcef/crash/reporter/dump_files.h"

namespace cef_crash {

// Successful uploads per UTC day, counted in the folder's checkpoint file.
constexpr int kMaxUploadsPerDay = 5;
constexpr char kUploadCheckpointFile[] = "upload_checkpoint";

// Sends the finished dumps of a crash reports folder to the crash server.
class DumpUploader {
 public:
  // `clock` gives the current time (null: the system's).
  DumpUploader(std::string folder, std::string server_url, Clock clock = nullptr);

  // Prunes the folder, then sends each finished dump, oldest first, as a
  // multipart POST: the dump as "upload_file_minidump" and each of its
  // fields as a field of that name. A dump the server took (200) or refused
  // (4xx) is deleted; any other failure, or the day's limit, ends the round
  // and leaves the rest for a later one. One round at a time per folder,
  // across processes. Answers how many were sent.
  int UploadPending();

 private:
  const std::string folder_;
  const std::string server_url_;
  const Clock clock_;
};

}  // namespace cef_crash

#endif  // CEF_LIBCEF_CRASH_REPORTER_DUMP_UPLOADER_H_
