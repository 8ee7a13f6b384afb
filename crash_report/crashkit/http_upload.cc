#include "crash_report/crashkit/http_upload.h"

#include "platform/curl_global.h"
#include "platform/regular_file.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>

namespace crashkit {
namespace {

struct AnswerBody {
  std::string text;
  bool cut = false;  // the collector sent more than is read
};

// Keeps the body up to its cap; beyond it, ends the transfer (an answer is
// only ever a short report id, and a collector must not make this process
// grow).
size_t CollectBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<AnswerBody*>(user);
  const size_t bytes = size * count;
  const size_t room = kMaxAnswerBodyBytes - body->text.size();
  if (bytes > room) {
    body->text.append(data, room);
    body->cut = true;
    return 0;
  }
  body->text.append(data, bytes);
  return bytes;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file part is read from a descriptor that OpenRegularFile gave: a link or
// a FIFO in the file's place is never sent nor waited on.
int PartFd(void* part) { return static_cast<int>(reinterpret_cast<intptr_t>(part)); }

size_t ReadPart(char* buffer, size_t size, size_t count, void* part) {
  for (;;) {
    const ssize_t n = ::read(PartFd(part), buffer, size * count);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return CURL_READFUNC_ABORT;
  }
}

int SeekPart(void* part, curl_off_t offset, int origin) {
  return ::lseek(PartFd(part), offset, origin) < 0 ? CURL_SEEKFUNC_FAIL : CURL_SEEKFUNC_OK;
}

void ClosePart(void* part) { ::close(PartFd(part)); }

// Sets `path` as the content of `part`; false when it is no regular file.
bool SetFileContent(curl_mimepart* part, const std::string& path) {
  const int fd = platform::OpenRegularFile(path, O_RDONLY);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 ||
      curl_mime_data_cb(part, st.st_size, ReadPart, SeekPart, ClosePart,
                        reinterpret_cast<void*>(static_cast<intptr_t>(fd))) != CURLE_OK) {
    ::close(fd);
    return false;
  }
  return true;  // the form closes the descriptor when it is freed
}

// libcurl asks at least once a second, also while nothing moves.
int StopWhenCancelled(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

}  // namespace

bool HttpUpload::SendMultipartPostRequest(const std::string& url,
                                          const std::map<std::string, std::string>& parameters,
                                          const std::map<std::string, std::string>& files,
                                          std::string* response_body, int* response_code,
                                          const std::atomic<bool>* cancel,
                                          const TransferLimits& limits) {
  platform::EnsureCurlGlobalInit();
  if (response_code) *response_code = 0;
  if (response_body) response_body->clear();

  CURL* curl = curl_easy_init();
  if (!curl) return false;
  curl_mime* form = curl_mime_init(curl);
  bool form_ok = form != nullptr;
  for (const auto& [name, value] : parameters) {
    curl_mimepart* part = form_ok ? curl_mime_addpart(form) : nullptr;
    form_ok = part && curl_mime_name(part, name.c_str()) == CURLE_OK &&
              curl_mime_data(part, value.data(), value.size()) == CURLE_OK;
  }
  for (const auto& [name, path] : files) {
    curl_mimepart* part = form_ok ? curl_mime_addpart(form) : nullptr;
    form_ok = part && curl_mime_name(part, name.c_str()) == CURLE_OK &&
              SetFileContent(part, path) &&
              curl_mime_filename(part, BaseName(path).c_str()) == CURLE_OK &&
              curl_mime_type(part, "application/octet-stream") == CURLE_OK;
  }

  AnswerBody body;
  long status = 0;
  CURLcode result = CURLE_FAILED_INIT;
  curl_slist* headers = curl_slist_append(nullptr, "Expect:");
  if (form_ok && headers) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits.connect_seconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_bytes);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.low_speed_seconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, limits.total_seconds);
    if (cancel) {
      curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, StopWhenCancelled);
      curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
      curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    result = curl_easy_perform(curl);
    // A body cut at its cap still came with a whole answer.
    if (result == CURLE_WRITE_ERROR && body.cut) result = CURLE_OK;
    if (result == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  }
  curl_slist_free_all(headers);
  curl_mime_free(form);
  curl_easy_cleanup(curl);

  if (result != CURLE_OK) return false;
  if (response_code) *response_code = static_cast<int>(status);
  if (response_body) *response_body = std::move(body.text);
  return status == 200;
}

}  // namespace crashkit
