#ifndef SUBPROCESS_HOMEWORK_HTTP_DOWNLOADER_H_
#define SUBPROCESS_HOMEWORK_HTTP_DOWNLOADER_H_

#include <cstdio>
#include <functional>
#include <string>

// Downloads one URL into a file, through a temporary file beside it that
// replaces the target only after a whole, successful transfer. One transfer
// per object; blocks the calling thread.
class HttpDownloader {
 public:
  // Bytes to download, downloaded, to upload, uploaded.
  using ProgressCallback = std::function<void(double, double, double, double)>;

  // 0 when `url` answered 200 and its body is now at `target_path`.
  // Otherwise non-zero, leaving the temporary file (target + seconds since
  // 1970 + ".downloading") behind: -1 when it could not be created, when
  // the answer was not 200 or the rename failed, else libcurl's error code.
  int Download(const std::string& url, const std::string& target_path,
               ProgressCallback progress);

 private:
  friend struct HttpDownloaderCallbacks;  // libcurl's write, header and progress functions

  std::string target_path_;
  std::string temp_path_;
  FILE* file_ = nullptr;
  std::string headers_;
  ProgressCallback progress_;
};

#endif  // SUBPROCESS_HOMEWORK_HTTP_DOWNLOADER_H_
