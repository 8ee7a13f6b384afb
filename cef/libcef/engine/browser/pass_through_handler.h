#ifndef CEF_LIBCEF_ENGINE_BROWSER_PASS_THROUGH_HANDLER_H_
#define CEF_LIBCEF_ENGINE_BROWSER_PASS_THROUGH_HANDLER_H_

#include <string>

#include "include/cef_resource_handler.h"
#include "include/cef_urlrequest.h"

namespace cef_engine {

// Answers an intercepted request that no resource handler took by loading
// it from the network with the browser's cookies, so the page gets the
// answer it would have had without interception; an answer larger than an
// intercepted request may bring ends the page's request with an error. UI
// thread.
class PassThroughHandler : public CefResourceHandler, public CefURLRequestClient {
 public:
  PassThroughHandler() = default;

  // CefResourceHandler
  bool ProcessRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) override;
  void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& response_length,
                          CefString& redirectUrl) override;
  bool ReadResponse(void* data_out, int bytes_to_read, int& bytes_read,
                    CefRefPtr<CefCallback> callback) override;
  void Cancel() override;

  // CefURLRequestClient
  void OnRequestComplete(CefRefPtr<CefURLRequest> request) override;
  void OnUploadProgress(CefRefPtr<CefURLRequest>, int64_t, int64_t) override {}
  void OnDownloadProgress(CefRefPtr<CefURLRequest>, int64_t, int64_t) override {}
  void OnDownloadData(CefRefPtr<CefURLRequest> request, const void* data,
                      size_t data_length) override;
  bool GetAuthCredentials(bool, const CefString&, int, const CefString&, const CefString&,
                          CefRefPtr<CefAuthCallback>) override {
    return false;
  }

  // Starts the network load once the cookie header is known.
  void StartLoad(const std::string& cookie_header);

 private:
  CefRefPtr<CefRequest> request_;
  CefRefPtr<CefCallback> callback_;
  CefRefPtr<CefURLRequest> url_request_;
  CefRefPtr<CefResponse> response_;
  std::string body_;
  size_t offset_ = 0;
  bool cancelled_ = false;
  bool too_large_ = false;

  IMPLEMENT_REFCOUNTING(PassThroughHandler);
};

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_BROWSER_PASS_THROUGH_HANDLER_H_
