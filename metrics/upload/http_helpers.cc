#include "metrics/upload/http_helpers.h"

#include "platform/curl_global.h"

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <set>

namespace qoe {
namespace {

// Answers grow as strings do up to this size.
constexpr size_t kAnswerGrowthBytes = 64 * 1024;

// Constant-initialised and trivially destroyed.
std::mutex securePostMutexInstance;

std::mutex& securePostMutex() { return securePostMutexInstance; }

// One transfer under way: its sockets, and whether the abort has to be left
// to its progress check.
struct Transfer {
  std::set<curl_socket_t> sockets;
  bool uncut = false;
};

// The transfers under way. An abort shuts their sockets down, which ends a
// wait for the peer at once; a transfer it cannot reach that way (no socket
// yet, or one not connecting yet) is ended by its progress check instead,
// which libcurl calls about once a second.
struct Transfers {
  std::mutex mutex;
  bool aborting = false;
  std::set<Transfer*> all;
};

Transfers& transfers() {
  static Transfers* const instance = new Transfers;
  return *instance;
}

int abortCheck(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  Transfers& registry = transfers();
  std::lock_guard<std::mutex> lock(registry.mutex);
  return static_cast<Transfer*>(data)->uncut ? 1 : 0;
}

curl_socket_t openSocket(void* data, curlsocktype, curl_sockaddr* address) {
  Transfers& registry = transfers();
  std::lock_guard<std::mutex> lock(registry.mutex);
  if (registry.aborting) return CURL_SOCKET_BAD;
  const curl_socket_t socket =
      ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (socket != CURL_SOCKET_BAD) static_cast<Transfer*>(data)->sockets.insert(socket);
  return socket;
}

int closeSocket(void* data, curl_socket_t socket) {
  Transfers& registry = transfers();
  std::lock_guard<std::mutex> lock(registry.mutex);
  static_cast<Transfer*>(data)->sockets.erase(socket);
  return ::close(socket);
}

// Registers a transfer for its whole life; false when the abort is on.
class TransferScope {
 public:
  TransferScope() {
    Transfers& registry = transfers();
    std::lock_guard<std::mutex> lock(registry.mutex);
    admitted_ = !registry.aborting;
    if (admitted_) registry.all.insert(&transfer_);
  }
  ~TransferScope() {
    Transfers& registry = transfers();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.all.erase(&transfer_);
  }
  TransferScope(const TransferScope&) = delete;
  TransferScope& operator=(const TransferScope&) = delete;

  bool admitted() const { return admitted_; }
  Transfer* transfer() { return &transfer_; }

 private:
  Transfer transfer_;
  bool admitted_ = false;
};

struct Request {
  const std::string& url;
  const std::string* body;  // null for a GET
  long timeoutSec;
  const char* caFile;
};

int perform(const Request& request, std::string* answer, long* status) {
  if (status) *status = 0;
  ensureHttpReady();
  TransferScope scope;
  if (!scope.admitted()) return CURLE_ABORTED_BY_CALLBACK;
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
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, scope.transfer());
  curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &openSocket);
  curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, scope.transfer());
  curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, &closeSocket);
  curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, scope.transfer());
  if (request.caFile) curl_easy_setopt(curl, CURLOPT_CAINFO, request.caFile);
  if (request.body) {
    headers = curl_slist_append(headers, "Content-Type:application/json;charset=UTF-8");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body->size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->c_str());
  }
  CURLcode result = curl_easy_perform(curl);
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
  Transfers& registry = transfers();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.aborting = abort;
  for (Transfer* transfer : registry.all) {
    if (!abort) {
      transfer->uncut = false;
      continue;
    }
    // A socket that is not connecting yet cannot be shut down.
    bool cut = !transfer->sockets.empty();
    for (curl_socket_t socket : transfer->sockets) cut &= ::shutdown(socket, SHUT_RDWR) == 0;
    transfer->uncut = !cut;
  }
}

}  // namespace qoe
