#include "metrics/upload/http_helpers.h"

#include "platform/curl_global.h"

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

namespace qoe {
namespace {

// Answers grow as strings do up to this size.
constexpr size_t kAnswerGrowthBytes = 64 * 1024;

std::atomic<bool> abortTransfers{false};

// Constant-initialised and trivially destroyed.
std::mutex securePostMutexInstance;

std::mutex& securePostMutex() { return securePostMutexInstance; }

int abortCheck(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return abortTransfers.load() ? 1 : 0;
}

// The sockets of the transfers under way. The progress check above notices
// an abort only about once a second; shutting a transfer's socket down ends
// its wait for the peer at once.
struct OpenSockets {
  std::mutex mutex;
  std::set<curl_socket_t> sockets;
};

OpenSockets& openSockets() {
  static OpenSockets* const instance = new OpenSockets;
  return *instance;
}

curl_socket_t openSocket(void*, curlsocktype, curl_sockaddr* address) {
  OpenSockets& open = openSockets();
  std::lock_guard<std::mutex> lock(open.mutex);
  if (abortTransfers.load()) return CURL_SOCKET_BAD;
  const curl_socket_t socket =
      ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (socket != CURL_SOCKET_BAD) open.sockets.insert(socket);
  return socket;
}

int closeSocket(void*, curl_socket_t socket) {
  OpenSockets& open = openSockets();
  std::lock_guard<std::mutex> lock(open.mutex);
  open.sockets.erase(socket);
  return ::close(socket);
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
  curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &openSocket);
  curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, &closeSocket);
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
  // A long answer gets room for the whole cap at once: one block, filled in
  // place (its pages become resident only as the answer arrives) and given
  // back whole when the answer goes, rather than a chain of ever larger
  // copies that the allocator may keep around after they are freed.
  if (answer->size() + bytes > kAnswerGrowthBytes && answer->capacity() < kMaxAnswerBytes) {
    answer->reserve(kMaxAnswerBytes);
  }
  answer->append(data, bytes);
  return count;
}

bool answerCut(int result) { return result == CURLE_WRITE_ERROR; }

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

void setHttpAbort(bool abort) {
  OpenSockets& open = openSockets();
  std::lock_guard<std::mutex> lock(open.mutex);
  abortTransfers = abort;
  if (abort) {
    for (curl_socket_t socket : open.sockets) ::shutdown(socket, SHUT_RDWR);
  }
}

}  // namespace qoe
