/*
 * Sends one GET or POST through CEF's URL requests and gathers the reply for a completion
 * callback. CefPostUrl builds the CefRequest and passes it, with its PostUrlClient, to
 * CefURLRequest::Create in the global request context. The client then receives the body in pieces
 * through OnDownloadData and appends them to body_ up to kMaxPostUrlBodyBytes. When the request
 * ends, OnRequestComplete gives the request's error code and a copy of the collected body to the
 * completion.
 */
#include "common/util/cef_post_url.h"

#include <utility>

#include "common/util/debug_log.h"
#include "include/cef_request_context.h"

PostUrlClient::PostUrlClient(PostUrlCompletion completion) : completion_(std::move(completion)) {}

void PostUrlClient::OnRequestComplete(CefRefPtr<CefURLRequest> request) {
  if (completion_) completion_(request->GetRequestError(), std::string(body_));
}

void PostUrlClient::OnUploadProgress(CefRefPtr<CefURLRequest>, int64_t, int64_t) {}

void PostUrlClient::OnDownloadProgress(CefRefPtr<CefURLRequest>, int64_t, int64_t) {}

void PostUrlClient::OnDownloadData(CefRefPtr<CefURLRequest> request, const void* data,
                                   size_t data_length) {
  // Once over_bound_ is set, pieces that still arrive before the cancel takes effect are dropped,
  // so body_ never grows past the bound and the subtraction below cannot wrap.
  if (!data || !data_length || over_bound_) return;
  const size_t room = kMaxPostUrlBodyBytes - body_.size();
  // Example: with 4,194,300 bytes held, room is 4. A 100-byte piece keeps its first 4 bytes, marks
  // the body full and cancels, so the completion later gets exactly 4 MiB.
  if (data_length > room) {
    body_.append(static_cast<const char*>(data), room);
    over_bound_ = true;
    CefRefPtr<CefRequest> sent = request->GetRequest();
    DebugLog("url reply over %zu bytes cancelled: %s", kMaxPostUrlBodyBytes,
             sent ? sent->GetURL().ToString().c_str() : "");
    request->Cancel();
    return;
  }
  body_.append(static_cast<const char*>(data), data_length);
}

bool PostUrlClient::GetAuthCredentials(bool, const CefString&, int, const CefString&,
                                       const CefString&, CefRefPtr<CefAuthCallback>) {
  return false;
}

CefRefPtr<PostUrlClient> CreatePostUrlClient(PostUrlCompletion completion) {
  return new PostUrlClient(std::move(completion));
}

CefPostUrl::CefPostUrl(CefRefPtr<PostUrlClient> client) : client_(std::move(client)) {}

void CefPostUrl::Get(const std::string& url, const CefRequest::HeaderMap& headers) {
  CefRefPtr<CefRequest> request = CefRequest::Create();
  request->SetURL(url);
  request->SetMethod("GET");
  request->SetHeaderMap(headers);
  Start(request);
}

void CefPostUrl::Post(const std::string& url, CefRefPtr<CefPostData> post_data,
                      const CefRequest::HeaderMap& headers) {
  CefRefPtr<CefRequest> request = CefRequest::Create();
  request->SetURL(url);
  request->SetMethod("POST");
  request->SetPostData(post_data);
  request->SetHeaderMap(headers);
  Start(request);
}

void CefPostUrl::Start(CefRefPtr<CefRequest> request) {
  // The layer keeps the request and the client alive until the completion.
  if (CefURLRequest::Create(request, client_.get(), CefRequestContext::GetGlobalContext())) return;
  // Only a call from outside the layer's threads (or without a client) gets
  // here; no completion could ever arrive, so say why.
  DebugLog("url request not started: %s", request->GetURL().ToString().c_str());
}
