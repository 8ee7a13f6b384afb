#ifndef COMMON_BROWSER_GOSSIP_RESOURCE_HANDLER_H_
#define COMMON_BROWSER_GOSSIP_RESOURCE_HANDLER_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/browser/simple_handler.h"
#include "include/cef_resource_handler.h"
#include "include/cef_urlrequest.h"

// Answers one intercepted class-event poll of the home page. It loads the
// same request itself and reads the answer: a class start is handed to the
// UI thread, which sends "msg_openClass" [class id, supplier code] to the
// first browser of the client handler, and the page's request is cancelled;
// any other answer reaches the page byte for byte with its status, status
// text, headers and MIME type. A request that got no HTTP answer at all
// fails for the page as it failed here, and so does one whose answer is
// larger than kMaxClassEventAnswerBytes. The page's request never stays
// pending.
//
// Every call comes on the UI thread: the engine asks resource handlers
// there, and the own request's client is called on the thread that started
// the request.
// A class-event answer is a small JSON object; the handler holds the answer
// whole before it reads it, so a larger one is refused as it arrives.
constexpr size_t kMaxClassEventAnswerBytes = 4 * 1024 * 1024;

class GossipResourceHandler : public CefResourceHandler, public CefURLRequestClient {
 public:
  GossipResourceHandler(CefRefPtr<SimpleHandler> handler, int request_id);

  // The number of the next interception: 1, 2, 3, ... in the process.
  static int NextRequestId();
  // The next interception is number 1 again.
  static void ResetRequestIdsForTesting();

  // CefResourceHandler
  bool ProcessRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) override;
  void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& response_length,
                          CefString& redirectUrl) override;
  bool ReadResponse(void* data_out, int bytes_to_read, int& bytes_read,
                    CefRefPtr<CefCallback> callback) override;
  void Cancel() override;

  // CefURLRequestClient
  void OnRequestComplete(CefRefPtr<CefURLRequest> request) override;
  void OnUploadProgress(CefRefPtr<CefURLRequest> request, int64_t current, int64_t total) override;
  void OnDownloadProgress(CefRefPtr<CefURLRequest> request, int64_t current,
                          int64_t total) override;
  void OnDownloadData(CefRefPtr<CefURLRequest> request, const void* data,
                      size_t data_length) override;
  // No credentials are offered: a challenge ends the request with its answer.
  bool GetAuthCredentials(bool isProxy, const CefString& host, int port, const CefString& realm,
                          const CefString& scheme, CefRefPtr<CefAuthCallback> callback) override;

 private:
  CefRefPtr<CefCallback> callback_;
  std::string body_;
  CefRefPtr<CefResponse> response_;  // set only when the answer is passed through
  size_t offset_ = 0;  // body bytes the page has read
  bool too_large_ = false;  // the answer passed the limit: dropped
  CefRefPtr<SimpleHandler> handler_;  // released at completion
  const int request_id_;

  IMPLEMENT_REFCOUNTING(GossipResourceHandler);
};

#endif  // COMMON_BROWSER_GOSSIP_RESOURCE_HANDLER_H_
