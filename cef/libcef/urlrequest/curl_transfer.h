#ifndef CEF_LIBCEF_URLREQUEST_CURL_TRANSFER_H_
#define CEF_LIBCEF_URLREQUEST_CURL_TRANSFER_H_

#include <curl/curl.h>

#include <memory>
#include <string>

#include "libcef/urlrequest/response_head_parser.h"
#include "libcef/urlrequest/transfer_types.h"
#include "platform/thread_checker.h"

namespace cef_net_internal {

// One request as a libcurl easy handle. Lives on the worker thread; its
// callbacks report to the observer there.
class CurlTransfer {
 public:
  CurlTransfer(TransferParams params, std::shared_ptr<TransferObserver> observer,
               const std::string& default_user_agent);
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  CURL* handle() const { return easy_; }

  // The transfer ended with `result`: reports the head (when one came and
  // was not reported yet) and the completion.
  void Finish(CURLcode result);

 private:
  static size_t OnHeaderLine(char* data, size_t size, size_t count, void* self);
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  static int OnProgress(void* self, curl_off_t dl_total, curl_off_t dl_now, curl_off_t ul_total,
                        curl_off_t ul_now);
  void ReportHeadOnce();
  void ReportSetCookiesOnce();
  void BuildHeaderList(const std::string& default_user_agent);

  const TransferParams params_;
  std::shared_ptr<TransferObserver> observer_;
  CURL* easy_;
  curl_slist* header_list_ = nullptr;
  ResponseHeadParser parser_;
  std::string hop_url_;  // the address that sent the latest head
  bool head_reported_ = false;
  int cookies_reported_for_ = 0;  // the head count whose cookies went out last
  curl_off_t last_upload_ = -1;
  char error_text_[CURL_ERROR_SIZE] = {};
  // Made on the requesting thread; bound by the worker's first call.
  platform::ThreadChecker worker_thread_;
};

}  // namespace cef_net_internal

#endif  // CEF_LIBCEF_URLREQUEST_CURL_TRANSFER_H_
