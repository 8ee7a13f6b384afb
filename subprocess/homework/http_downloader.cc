#include "subprocess/homework/http_downloader.h"

#include <curl/curl.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <string_view>

#include "platform/curl_global.h"
#include "platform/file_lock.h"
#include "subprocess/homework/response_headers.h"

namespace {

constexpr char kTempSuffix[] = ".downloading";

// Creates and locks a new temporary file for `target`: target + seconds +
// ".downloading", or, when another transfer holds that name, the same with
// "-<n>" before ".downloading". Never opens an existing file. Answers the
// descriptor that holds the lock, or -1.
int CreateTempFile(const std::string& target, std::string* path) {
  const std::string stem = target + std::to_string(static_cast<long long>(::time(nullptr)));
  int taken = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    *path = stem + (taken ? "-" + std::to_string(taken) : "") + kTempSuffix;
    const int fd =
        ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno != EEXIST) return -1;
      ++taken;
      continue;
    }
    using Lock = platform::FileLock::OpenFileLock;
    const Lock lock = platform::FileLock::LockOpenFile(fd, AT_FDCWD, *path);
    if (lock == Lock::kHeld || lock == Lock::kUnsupported) return fd;
    // A sweep took the new file for a dead transfer's and removes it.
    ::close(fd);
  }
  return -1;
}

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::string DownloadTargetOf(const std::string& name) {
  const std::string_view suffix(kTempSuffix);
  if (name.size() <= suffix.size() ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return "";
  }
  std::string_view stem(name.data(), name.size() - suffix.size());
  const size_t dash = stem.rfind('-');
  if (dash != std::string_view::npos && AllDigits(stem.substr(dash + 1))) {
    stem = stem.substr(0, dash);
  }
  const size_t digits = stem.find_last_not_of("0123456789") + 1;
  if (digits == 0 || digits == stem.size()) return "";
  return std::string(stem.substr(0, digits));
}

struct HttpDownloaderCallbacks {
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static int OnProgress(void* self, curl_off_t to_download, curl_off_t downloaded,
                        curl_off_t to_upload, curl_off_t uploaded);
};

size_t HttpDownloaderCallbacks::OnBody(char* data, size_t size, size_t count, void* self) {
  auto* d = static_cast<HttpDownloader*>(self);
  if (!d->file_) return 0;  // fails the transfer
  return std::fwrite(data, size, count, d->file_) * size;
}

size_t HttpDownloaderCallbacks::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* d = static_cast<HttpDownloader*>(self);
  // A short count fails the transfer.
  return AppendResponseHeader(&d->headers_, std::string_view(data, size * count)) ? size * count
                                                                                  : 0;
}

int HttpDownloaderCallbacks::OnProgress(void* self, curl_off_t to_download, curl_off_t downloaded,
                                        curl_off_t to_upload, curl_off_t uploaded) {
  auto* d = static_cast<HttpDownloader*>(self);
  if (d->progress_) {
    d->progress_(static_cast<double>(to_download), static_cast<double>(downloaded),
                 static_cast<double>(to_upload), static_cast<double>(uploaded));
  }
  return 0;
}

int HttpDownloader::Download(const std::string& url, const std::string& target_path,
                             ProgressCallback progress) {
  target_path_ = target_path;
  progress_ = std::move(progress);
  headers_.clear();
  const int fd = CreateTempFile(target_path_, &temp_path_);
  if (fd < 0) return -1;
  // A second descriptor keeps the lock after the file is closed, until the
  // file has been renamed or removed.
  lock_fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  file_ = lock_fd_ >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (!file_) {
    ::close(fd);
    return Finish(-1);
  }

  platform::EnsureCurlGlobalInit();
  CURL* curl = curl_easy_init();
  if (!curl) {
    std::fclose(file_);
    file_ = nullptr;
    return Finish(2);
  }
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_HEADER, 0L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &HttpDownloaderCallbacks::OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &HttpDownloaderCallbacks::OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits_.connect_ms);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits_.low_speed_bytes);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits_.low_speed_seconds);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &HttpDownloaderCallbacks::OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);

  CURLcode transfer = curl_easy_perform(curl);
  long code = 0;
  if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK || code == 0) code = -1;
  curl_easy_cleanup(curl);
  // Bytes that never reach the disk make the transfer a failed one.
  if (std::fclose(file_) != 0 && transfer == CURLE_OK) transfer = CURLE_WRITE_ERROR;
  file_ = nullptr;

  if (code != 200) {
    std::fwrite(headers_.data(), 1, headers_.size(), stdout);
    std::fflush(stdout);
  }
  if (code > 399) return Finish(-1);
  if (transfer != CURLE_OK) return Finish(transfer);
  // Only a whole body counts: a 204, 206 or a final redirect is no archive.
  if (code != 200) return Finish(-1);
  ::unlink(target_path_.c_str());
  return Finish(::rename(temp_path_.c_str(), target_path_.c_str()) == 0 ? 0 : -1);
}

int HttpDownloader::Finish(int result) {
  // A failed transfer's bytes are of no use to anyone; left behind they
  // would fill the disk a file at a time.
  if (result != 0) ::unlink(temp_path_.c_str());
  if (lock_fd_ >= 0) ::close(lock_fd_);
  lock_fd_ = -1;
  return result;
}
