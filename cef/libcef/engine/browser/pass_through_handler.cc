/*
 * Serves an intercepted request by fetching it again over the network. ProcessRequest asks the
 * engine's cookie manager for the URL's cookies, OnCookiesReady passes them to StartLoad as a
 * Cookie header, and the body of the resulting CefURLRequest collects in body_. OnRequestComplete
 * then continues or cancels the page's request, and the response and body are replayed from the
 * stored copies. cancelled_ stops any later step.
 */
#include "libcef/engine/browser/pass_through_handler.h"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstring>

#include "include/base/cef_logging.h"
#include "libcef/engine/browser/context.h"
#include "libcef/engine/browser/intercept.h"

namespace cef_engine {
namespace {

// Adopting the pointer into a CefRefPtr before releasing the wait's reference keeps the handler
// alive for the rest of this function.
void OnCookiesReady(GObject* source, GAsyncResult* result, gpointer data) {
  CefRefPtr<PassThroughHandler> handler(static_cast<PassThroughHandler*>(data));
  handler->Release();  // the reference taken for the wait
  GList* cookies =
      webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
  char* header =
      cookies ? soup_cookies_to_cookie_header(reinterpret_cast<GSList*>(cookies)) : nullptr;
  handler->StartLoad(header ? header : "");
  g_free(header);
  g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
}

}  // namespace

bool PassThroughHandler::ProcessRequest(CefRefPtr<CefRequest> request,
                                        CefRefPtr<CefCallback> callback) {
  request_ = request;
  callback_ = callback;
  BrowserContext* context = GetBrowserContext();
  if (!context) return false;
  // A reference is taken for the asynchronous cookie wait and given back in OnCookiesReady, so the
  // handler survives even if everyone else drops it meanwhile.
  AddRef();
  webkit_cookie_manager_get_cookies(
      webkit_website_data_manager_get_cookie_manager(context->data_manager),
      request->GetURL().ToString().c_str(), nullptr, OnCookiesReady, this);
  return true;
}

void PassThroughHandler::StartLoad(const std::string& cookie_header) {
  if (cancelled_) return;
  // Overwrites any Cookie header the request already carried.
  if (!cookie_header.empty()) request_->SetHeaderByName("Cookie", cookie_header, true);
  url_request_ = CefURLRequest::Create(request_, this, nullptr);
  if (!url_request_) callback_->Cancel();
}

void PassThroughHandler::OnDownloadData(CefRefPtr<CefURLRequest> request, const void* data,
                                        size_t data_length) {
  if (too_large_) return;
  // Past the limit, the partial body is freed and the load is stopped. OnRequestComplete then sees
  // too_large_ and cancels the page's request.
  if (body_.size() + data_length > kMaxInterceptedBytes) {
    LOG(INFO) << "intercepted answer larger than " << kMaxInterceptedBytes << " bytes; dropped";
    too_large_ = true;
    std::string().swap(body_);
    request->Cancel();
    return;
  }
  body_.append(static_cast<const char*>(data), data_length);
}

void PassThroughHandler::OnRequestComplete(CefRefPtr<CefURLRequest> request) {
  response_ = request->GetResponse();
  url_request_ = nullptr;
  if (cancelled_) return;
  if (too_large_) {
    response_ = nullptr;
    callback_->Cancel();
  } else if (response_ && response_->GetStatus() > 0) {
    callback_->Continue();
  } else {
    callback_->Cancel();
  }
}

void PassThroughHandler::GetResponseHeaders(CefRefPtr<CefResponse> response,
                                            int64_t& response_length, CefString&) {
  if (!response_) {
    response_length = 0;
    return;
  }
  CefResponse::HeaderMap headers;
  response_->GetHeaderMap(headers);
  response->SetHeaderMap(headers);
  response->SetStatus(response_->GetStatus());
  response->SetStatusText(response_->GetStatusText());
  response->SetMimeType(response_->GetMimeType());
  response_length = static_cast<int64_t>(body_.size());
}

bool PassThroughHandler::ReadResponse(void* data_out, int bytes_to_read, int& bytes_read,
                                      CefRefPtr<CefCallback>) {
  bytes_read = 0;
  // Returning false with zero bytes read ends the body. For example, a 10-byte body read in chunks
  // of 8 gives 8, then 2, then false.
  if (offset_ >= body_.size() || bytes_to_read <= 0) return false;
  const size_t n = std::min(body_.size() - offset_, static_cast<size_t>(bytes_to_read));
  std::memcpy(data_out, body_.data() + offset_, n);
  offset_ += n;
  bytes_read = static_cast<int>(n);
  return true;
}

void PassThroughHandler::Cancel() {
  cancelled_ = true;
  if (url_request_) url_request_->Cancel();
}

}  // namespace cef_engine
