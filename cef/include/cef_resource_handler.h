#ifndef CEF_INCLUDE_CEF_RESOURCE_HANDLER_H_
#define CEF_INCLUDE_CEF_RESOURCE_HANDLER_H_

#include <cstdint>

#include "include/cef_base.h"
#include "include/cef_callback.h"
#include "include/cef_request.h"
#include "include/cef_response.h"

// Answers one intercepted request in place of the network. All calls of one
// handler come on the UI thread here; the callbacks may be called from any
// thread.
class CefResourceHandler : public virtual CefBaseRefCounted {
 public:
  // Answer true and call `callback->Continue()` once the response headers
  // are known (or `Cancel()` to fail the request); false cancels at once.
  virtual bool ProcessRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) = 0;
  // Fill in status, status text, MIME type and headers. `response_length`
  // is the body size, or -1 when unknown.
  virtual void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& response_length,
                                  CefString& redirectUrl) = 0;
  // Copy up to `bytes_to_read` bytes and answer true; answer false at the
  // end of the body. Answering true with 0 bytes means "later": call
  // `callback->Continue()` when data is ready.
  virtual bool ReadResponse(void* data_out, int bytes_to_read, int& bytes_read,
                            CefRefPtr<CefCallback> callback) = 0;
  // The request was cancelled by the page or the layer.
  virtual void Cancel() = 0;
};

#endif  // CEF_INCLUDE_CEF_RESOURCE_HANDLER_H_
