#include "metrics/upload/http_helpers.h"

#include "platform/curl_global.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace qoe {
namespace {

std::atomic<bool> abortTransfers{false};

// Constant-initialised and trivially destroyed.
std::mutex securePostMutexInstance;

std::mutex& securePostMutex() { return securePostMutexInstance; }

int abortCheck(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return abortTransfers.load() ? 1 : 0;
}

struct Request {
  const std::string& url;
  const std::string* body;  // null for a GET
  long timeoutSec;
  const char* caFile;
};

int perform(const Request& request, std::string* answer, long* status) {
  if (status) *status = 0;
  ensureHttpReady();
  CURL* curl = curl_easy_init();
  if (!curl) return CURLE_FAILED_INIT;
  curl_slist* headers = nullptr;
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &appendToString);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, answer);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, request.timeoutSec);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, request.timeoutSec);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &abortCheck);
  if (request.caFile) curl_easy_setopt(curl, CURLOPT_CAINFO, request.caFile);
  if (request.body) {
    headers = curl_slist_append(headers, "Content-Type:application/json;charset=UTF-8");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body->size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->c_str());
  }
  CURLcode result = abortTransfers.load() ? CURLE_ABORTED_BY_CALLBACK : curl_easy_perform(curl);
  if (status && result == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return result;
}

}  // namespace

void ensureHttpReady() { platform::EnsureCurlGlobalInit(); }

size_t appendToString(char* data, size_t size, size_t count, void* target) {
  if (!data || !target) return static_cast<size_t>(-1);
  auto* answer = static_cast<std::string*>(target);
  const size_t bytes = size * count;
  if (bytes > kMaxAnswerBytes - std::min(answer->size(), kMaxAnswerBytes)) return 0;
  answer->append(data, bytes);
  return count;
}

int httpGet(const std::string& url, std::string* answer, long* status) {
  return perform(Request{url, nullptr, 10, nullptr}, answer, status);
}

int httpPostJson(const std::string& url, const std::string& body, std::string* answer,
                 long* status) {
  return perform(Request{url, &body, 10, nullptr}, answer, status);
}

int httpPostJsonLocked(const std::string& url, const std::string& body, std::string* answer,
                       const char* caFile, long* status) {
  std::lock_guard<std::mutex> lock(securePostMutex());
  return perform(Request{url, &body, 3, caFile}, answer, status);
}

void setHttpAbort(bool abort) { abortTransfers = abort; }

}  // namespace qoe
