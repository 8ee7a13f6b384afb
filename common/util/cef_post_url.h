#ifndef COMMON_UTIL_CEF_POST_URL_H_
#define COMMON_UTIL_CEF_POST_URL_H_

#include <cstddef>
#include <functional>
#include <string>

#include "include/cef_request.h"
#include "include/cef_urlrequest.h"

// One HTTP request through the layer's URL requests, its outcome handed to a
// completion: the request's error code (0 when the transfer succeeded,
// whatever the HTTP status) and the whole response body. Nothing is added to
// the transport: no time-out, retry or status check, and no cancellation
// except the size bound below.
//
// Use: CreatePostUrlClient(completion), then a CefPostUrl with that client,
// then Get once. The completion runs once, on the thread that called Get,
// never inside Get itself; dropping the CefPostUrl does not cancel it.
//
// One bound protects the process from a broken or hostile server: a reply
// body that would grow beyond kMaxPostUrlBodyBytes cancels the request, with
// a debug line; the completion then gets the cancel's error (ERR_ABORTED)
// and the body received up to the bound.
inline constexpr size_t kMaxPostUrlBodyBytes = 4 * 1024 * 1024;

using PostUrlCompletion = std::function<void(int error, const std::string& body)>;

// Collects the response body and calls the completion when the request ends.
class PostUrlClient : public CefURLRequestClient {
 public:
  explicit PostUrlClient(PostUrlCompletion completion);

  // Calls the completion (when set) with the request's error and the body.
  void OnRequestComplete(CefRefPtr<CefURLRequest> request) override;
  void OnUploadProgress(CefRefPtr<CefURLRequest> request, int64_t current, int64_t total) override;
  void OnDownloadProgress(CefRefPtr<CefURLRequest> request, int64_t current,
                          int64_t total) override;
  // Appends the bytes to the body, in arrival order (up to the bound).
  void OnDownloadData(CefRefPtr<CefURLRequest> request, const void* data,
                      size_t data_length) override;
  // No credentials are offered.
  bool GetAuthCredentials(bool isProxy, const CefString& host, int port, const CefString& realm,
                          const CefString& scheme, CefRefPtr<CefAuthCallback> callback) override;

 private:
  PostUrlCompletion completion_;  // may be empty
  std::string body_;
  bool over_bound_ = false;  // the body outgrew the bound; the request was cancelled

  IMPLEMENT_REFCOUNTING(PostUrlClient);
};

CefRefPtr<PostUrlClient> CreatePostUrlClient(PostUrlCompletion completion);

// Starts one request for its client. Call Get or Post on a thread of the
// layer (UI, IO or renderer); the client's calls come back on that thread.
class CefPostUrl : public virtual CefBaseRefCounted {
 public:
  explicit CefPostUrl(CefRefPtr<PostUrlClient> client);

  // A "GET" of `url` with the given headers, in the global request context.
  void Get(const std::string& url, const CefRequest::HeaderMap& headers);
  // The same with method "POST" and `post_data` as the body.
  void Post(const std::string& url, CefRefPtr<CefPostData> post_data,
            const CefRequest::HeaderMap& headers);

 private:
  void Start(CefRefPtr<CefRequest> request);

  CefRefPtr<PostUrlClient> client_;

  IMPLEMENT_REFCOUNTING(CefPostUrl);
};

#endif  // COMMON_UTIL_CEF_POST_URL_H_
