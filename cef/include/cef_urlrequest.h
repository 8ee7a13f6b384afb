#ifndef CEF_INCLUDE_CEF_URLREQUEST_H_
#define CEF_INCLUDE_CEF_URLREQUEST_H_

#include <cstddef>
#include <cstdint>

#include "include/cef_auth_callback.h"
#include "include/cef_base.h"
#include "include/cef_request.h"
#include "include/cef_request_context.h"
#include "include/cef_response.h"
#include "include/internal/cef_types_net.h"

class CefURLRequestClient;

// An HTTP(S) request loaded outside any browser. It runs from Create until
// the client's OnRequestComplete; the layer keeps it (and its client) alive
// until then, whether or not the caller keeps a reference. Every client
// call happens on the thread that created the request, in order: download
// data and progress, then completion exactly once. Redirects are followed
// (at most 20). An HTTP error status is an answer, not a failure.
class CefURLRequest : public virtual CefBaseRefCounted {
 public:
  typedef cef_urlrequest_status_t Status;
  typedef cef_errorcode_t ErrorCode;

  // Starts loading `request` (copied: later changes to it do not apply).
  // Must be called on a named thread (UI, IO or renderer); elsewhere, or
  // without a request or client, answers null. `request_context` may be
  // null for the global context.
  static CefRefPtr<CefURLRequest> Create(CefRefPtr<CefRequest> request,
                                         CefRefPtr<CefURLRequestClient> client,
                                         CefRefPtr<CefRequestContext> request_context);

  // The following are called on the creating thread.
  virtual CefRefPtr<CefRequest> GetRequest() = 0;
  virtual CefRefPtr<CefURLRequestClient> GetClient() = 0;
  virtual Status GetRequestStatus() = 0;
  virtual ErrorCode GetRequestError() = 0;
  // The answer's head; until headers arrive (or when none did) a response
  // with status 0 carrying the request's error.
  virtual CefRefPtr<CefResponse> GetResponse() = 0;
  // Always false: nothing is cached here.
  virtual bool ResponseWasCached() = 0;
  // Stops the load; the client then gets no more data and completes with
  // UR_CANCELED and ERR_ABORTED. Does nothing once complete.
  virtual void Cancel() = 0;
};

// Receives the progress and result of a CefURLRequest, on its creating thread.
class CefURLRequestClient : public virtual CefBaseRefCounted {
 public:
  virtual void OnRequestComplete(CefRefPtr<CefURLRequest> request) = 0;
  // Only for requests with UR_FLAG_REPORT_UPLOAD_PROGRESS; total is the body size.
  virtual void OnUploadProgress(CefRefPtr<CefURLRequest> request, int64_t current,
                                int64_t total) = 0;
  // total is -1 when the answer does not announce its size.
  virtual void OnDownloadProgress(CefRefPtr<CefURLRequest> request, int64_t current,
                                  int64_t total) = 0;
  // `data` is valid during the call only.
  virtual void OnDownloadData(CefRefPtr<CefURLRequest> request, const void* data,
                              size_t data_length) = 0;
  // An authentication challenge of `host`: answer true and call `callback`
  // (now or later) to go on, or false to take the challenging answer as
  // the response.
  virtual bool GetAuthCredentials(bool isProxy, const CefString& host, int port,
                                  const CefString& realm, const CefString& scheme,
                                  CefRefPtr<CefAuthCallback> callback) = 0;
};

#endif  // CEF_INCLUDE_CEF_URLREQUEST_H_
