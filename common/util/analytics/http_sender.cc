/*
 * Posts one body per call with a fresh transfer handle and records the outcome. The outcome is an
 * HTTP status, or one of the class's own codes: one each for a time-out and for certificate
 * trouble, and -1 for every other failure.
 */
#include "common/util/analytics/http_sender.h"

#include "platform/curl_global.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace analytics {
namespace {

constexpr char kUserAgent[] = "ZumovaAnalytics CPP SDK 0.1";
constexpr long kHttpOk = 200;

// Reports every byte as handled, so the transfer does not fail on the reply. The reply's content
// is dropped instead of going to libcurl's default output, standard output.
size_t DiscardReply(char*, size_t size, size_t count, void*) { return size * count; }

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

}  // namespace

HttpSender::HttpSender(std::string collector_url, std::chrono::milliseconds timeout)
    : collector_url_(std::move(collector_url)), timeout_(timeout) {}

bool HttpSender::Send(const std::string& body) {
  last_status_ = Post(body);
  return last_status_ == kHttpOk;
}

int HttpSender::Post(const std::string& body) const {
  platform::EnsureCurlGlobalInit();
  // A new handle per post, freed by the deleter on every return path.
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return kStatusTransferFailed;
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, collector_url_.c_str());
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  // POSTFIELDS keeps a pointer rather than a copy, so `body` must outlive curl_easy_perform. The
  // explicit size lets a body contain zero bytes.
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count()));
  // Stops the time-out from relying on signals, which matters when sends run off the main thread.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &DiscardReply);

  const CURLcode result = curl_easy_perform(h);
  switch (result) {
    case CURLE_OK: {
      long status = 0;
      curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
      // A completed transfer returns whatever status the server gave, 500 included; Send is what
      // compares it with 200.
      return static_cast<int>(status);
    }
    case CURLE_OPERATION_TIMEDOUT:
      return kStatusTimedOut;
    case CURLE_SSL_CERTPROBLEM:
      return kStatusCertificateError;
    default:
      return kStatusTransferFailed;
  }
}

}  // namespace analytics
