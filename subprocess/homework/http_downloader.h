#ifndef SUBPROCESS_HOMEWORK_HTTP_DOWNLOADER_H_
#define SUBPROCESS_HOMEWORK_HTTP_DOWNLOADER_H_

#include <cstdio>
#include <functional>
#include <string>

// How long a transfer may stall before it fails. A server that takes the
// connection and then says nothing would otherwise hold the transfer, and
// whatever waits for it, for good.
struct TransferLimits {
  // To make the connection, the TLS handshake included.
  long connect_ms = 30000;
  // Fewer than this many bytes a second...
  long low_speed_bytes = 1024;
  // ...for this many seconds in a row fail the transfer.
  long low_speed_seconds = 30;
};

// Downloads one URL into a file, through a temporary file beside it that
// replaces the target only after a whole, successful transfer. One transfer
// per object; blocks the calling thread, within `limits`. The transfer holds
// the lock of its temporary file (FileLock::LockOpenFile) for as long as the file exists,
// so a sweep can tell it from one that a dead transfer left.
class HttpDownloader {
 public:
  explicit HttpDownloader(TransferLimits limits = TransferLimits()) : limits_(limits) {}

  // Bytes to download, downloaded, to upload, uploaded.
  using ProgressCallback = std::function<void(double, double, double, double)>;

  // 0 when `url` answered 200 and its body is now at `target_path`.
  // Otherwise non-zero, and the temporary file (target + seconds since 1970
  // + ".downloading") is gone: -1 when it could not be created, when the
  // answer was not 200 or the rename failed, else libcurl's error code
  // (CURLE_OPERATION_TIMEDOUT for a stall past the limits,
  // CURLE_WRITE_ERROR for headers past kMaxResponseHeaderBytes or bytes the
  // disk would not take).
  int Download(const std::string& url, const std::string& target_path, ProgressCallback progress);

 private:
  friend struct HttpDownloaderCallbacks;  // libcurl's write, header and progress functions

  // Removes the temporary file unless `result` is 0, lets go of its lock and
  // answers `result`.
  int Finish(int result);

  const TransferLimits limits_;
  std::string target_path_;
  std::string temp_path_;
  FILE* file_ = nullptr;
  int lock_fd_ = -1;
  std::string headers_;
  ProgressCallback progress_;
};

// The target whose temporary file a file of this name would be: for
// "<target><digits>.downloading" or "<target><digits>-<digits>.downloading"
// the name <target>; "" for any other name.
std::string DownloadTargetOf(const std::string& name);

#endif  // SUBPROCESS_HOMEWORK_HTTP_DOWNLOADER_H_
