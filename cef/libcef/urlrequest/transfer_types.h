#ifndef CEF_LIBCEF_URLREQUEST_TRANSFER_TYPES_H_
#define CEF_LIBCEF_URLREQUEST_TRANSFER_TYPES_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "include/internal/cef_types_net.h"

namespace cef_net_internal {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Everything the worker needs to load one request, copied off the caller's
// objects so the worker never touches them.
struct TransferParams {
  std::string url;
  std::string method;
  HeaderList headers;
  std::string body;
  bool has_body = false;
  bool follow_redirects = true;
  bool report_upload_progress = false;
  // Credentials for the server (or the proxy) after a challenge.
  bool use_credentials = false;
  bool credentials_for_proxy = false;
  std::string username;
  std::string password;
};

// The head of the answer that carries the body (the last one, after
// redirects and authentication round trips).
struct ResponseHead {
  int status = 0;
  std::string status_text;
  HeaderList headers;
  std::string url;
  std::string mime_type;
  // -1 when unknown, or when the body arrives decoded from a content coding.
  int64_t content_length = -1;
};

// Told what a transfer does, on the worker thread, in this order: OnHead
// once before the first OnData (or before OnComplete when there is no
// body), OnData per arriving piece (again for a piece it refused),
// OnUploadProgress when asked for, and
// OnComplete exactly once unless the transfer is cancelled. OnSetCookies
// comes for every head that sets cookies (redirects and challenges too) as
// soon as that head has arrived, before anything else is told about it.
class TransferObserver {
 public:
  virtual ~TransferObserver() = default;
  // `values` are the head's Set-Cookie values in order; `url` answered.
  virtual void OnSetCookies(const std::string& url, std::vector<std::string> values) = 0;
  virtual void OnHead(ResponseHead head) = 0;
  // False when the piece cannot be taken now: the transfer pauses, and the
  // same bytes come again after CurlWorker::Resume.
  virtual bool OnData(const char* data, size_t size) = 0;
  virtual void OnUploadProgress(int64_t current, int64_t total) = 0;
  virtual void OnComplete(cef_errorcode_t error) = 0;
};

}  // namespace cef_net_internal

#endif  // CEF_LIBCEF_URLREQUEST_TRANSFER_TYPES_H_
