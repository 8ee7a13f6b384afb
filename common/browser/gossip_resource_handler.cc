/*
 * Intercepts a page's class-event poll, reissues it as its own URL request and decides from the
 * finished answer what the page sees. ProcessRequest resets state and starts the request, and
 * OnDownloadData adds each chunk to the body up to the size limit. OnRequestComplete parses the
 * body with ReadClassEventAnswer. A class start is posted to the UI thread and the page's request
 * is cancelled; any HTTP answer is kept in response_ and released with Continue; a missing answer
 * cancels. GetResponseHeaders and ReadResponse then replay the kept response and the body from
 * offset_.
 */
#include "common/browser/gossip_resource_handler.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "common/browser/class_start.h"
#include "common/util/debug_log.h"
#include "common/util/process_messages.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"

namespace {

// The counter is atomic, so ids handed out on different threads stay distinct.
std::atomic<int> g_next_request_id{1};

void SendOpenClass(CefRefPtr<SimpleHandler> handler, const ClassStart& start) {
  CEF_REQUIRE_UI_THREAD();
  handler->SendProcessMessageToFirstBrowser(
      PID_RENDERER, CreateOpenClassMessage(start.class_id, start.supplier_code));
}

}  // namespace

GossipResourceHandler::GossipResourceHandler(CefRefPtr<SimpleHandler> handler, int request_id)
    : handler_(std::move(handler)), request_id_(request_id) {}

// fetch_add returns the old value: the first call gives 1 and leaves 2 for the next.
int GossipResourceHandler::NextRequestId() { return g_next_request_id.fetch_add(1); }

void GossipResourceHandler::ResetRequestIdsForTesting() { g_next_request_id.store(1); }

bool GossipResourceHandler::ProcessRequest(CefRefPtr<CefRequest> request,
                                           CefRefPtr<CefCallback> callback) {
  CEF_REQUIRE_UI_THREAD();
  // Clears anything a previous answer left behind, so headers and reads start from an empty body
  // at offset 0.
  callback_ = callback;
  body_.clear();
  response_ = nullptr;
  offset_ = 0;
  // The layer keeps the URL request (and this client) alive until it completes.
  CefRefPtr<CefURLRequest> own = CefURLRequest::Create(request, this, nullptr);
  DebugLog("gossip ProcessRequest %d", request_id_);
  // With no URL request, nothing will call back. The handler and callback are dropped here, and
  // returning false fails the page's request.
  if (!own) {
    DebugLog("gossip request not started %d", request_id_);
    handler_ = nullptr;
    callback_ = nullptr;
    return false;  // the page's request fails at once
  }
  return true;
}

void GossipResourceHandler::OnDownloadData(CefRefPtr<CefURLRequest> request, const void* data,
                                           size_t data_length) {
  CEF_REQUIRE_UI_THREAD();
  // Once the limit has been passed, every later chunk is ignored until completion.
  if (too_large_) return;
  // The check runs before appending, so the body never goes over the limit: with 4194300 bytes
  // held, a 100-byte chunk (4194400) trips it.
  if (body_.size() + data_length > kMaxClassEventAnswerBytes) {
    DebugLog("gossip answer too large %d", request_id_);
    too_large_ = true;
    // Swapping with an empty string gives back the buffer's memory, which clear() would keep.
    std::string().swap(body_);
    // A cancelled URL request still ends in OnRequestComplete, where too_large_ fails the page's
    // request.
    request->Cancel();
    return;
  }
  body_.append(static_cast<const char*>(data), data_length);
}

void GossipResourceHandler::OnRequestComplete(CefRefPtr<CefURLRequest> request) {
  CEF_REQUIRE_UI_THREAD();
  DebugLog("gossip OnRequestComplete %d", request_id_);
  if (too_large_) {
    // The page's request fails; neither class start nor pass-through.
    handler_ = nullptr;
    if (CefRefPtr<CefCallback> callback = std::move(callback_)) callback->Cancel();
    return;
  }
  CefRefPtr<CefResponse> response = request->GetResponse();
  // A missing response counts as status 0. ReadClassEventAnswer never treats that as a start, and
  // below it leads to cancellation.
  const int status = response ? response->GetStatus() : 0;
  const ClassEventAnswer answer = ReadClassEventAnswer(status, body_);
  if (answer.json_object) DebugLog("gossip OnRequestComplete parse suc %d", request_id_);

  // Both are moved out, so each is used at most once and this object's references end here,
  // whichever branch runs.
  CefRefPtr<CefCallback> callback = std::move(callback_);
  CefRefPtr<SimpleHandler> handler = std::move(handler_);
  // A start is delivered only while the handler is still held.
  if (answer.start && handler) {
    // The browser list belongs to the UI thread: the message leaves from there.
    const ClassStart start = *answer.start;
    // The task takes its own copies of the handler and the start, because this object's fields
    // have already been cleared.
    if (!CefPostTask(TID_UI, [handler, start] { SendOpenClass(handler, start); })) {
      DebugLog("gossip openClass not delivered %d", request_id_);
    }
    // The page never receives a start answer; cancelling ends its request.
    if (callback) callback->Cancel();
  } else if (status > 0) {
    // Only this branch keeps a response, so GetResponseHeaders and ReadResponse serve a body only
    // for a passed-through answer. Any positive status, 404 or 500 included, takes this branch.
    response_ = response;
    if (callback) callback->Continue();
  } else {
    // No HTTP answer (connection refused, reset, ...): the page's request
    // fails the way its own load would have.
    if (callback) callback->Cancel();
  }
}

void GossipResourceHandler::GetResponseHeaders(CefRefPtr<CefResponse> response,
                                               int64_t& response_length,
                                               CefString& /*redirectUrl*/) {
  CEF_REQUIRE_UI_THREAD();
  DebugLog("gossip GetResponseHeaders %d", request_id_);
  // Without a kept response, the page gets an empty answer of length 0.
  if (!response_) {
    response_length = 0;
    return;
  }
  CefResponse::HeaderMap headers;
  response_->GetHeaderMap(headers);
  response->SetHeaderMap(headers);
  response->SetStatus(response_->GetStatus());
  response->SetStatusText(response_->GetStatusText());
  const CefString mime = response_->GetMimeType();
  // An empty MIME type leaves the page's response with its own default.
  if (!mime.empty()) response->SetMimeType(mime);
  // The full length is announced up front, so the engine knows to expect body_.size() bytes.
  response_length = static_cast<int64_t>(body_.size());
}

bool GossipResourceHandler::ReadResponse(void* data_out, int bytes_to_read, int& bytes_read,
                                         CefRefPtr<CefCallback> /*callback*/) {
  CEF_REQUIRE_UI_THREAD();
  DebugLog("gossip ReadResponse %d", request_id_);
  bytes_read = 0;
  // Returning false with 0 bytes read ends the response; this happens once offset_ reaches the end
  // of the body.
  if (!response_ || offset_ >= body_.size() || bytes_to_read <= 0) return false;
  // Copies no more than the engine asks for: a 10000-byte body read in 4096-byte pieces goes 4096,
  // 4096, 1808, then false.
  const size_t n = std::min(body_.size() - offset_, static_cast<size_t>(bytes_to_read));
  std::memcpy(data_out, body_.data() + offset_, n);
  offset_ += n;
  bytes_read = static_cast<int>(n);
  return true;
}

void GossipResourceHandler::Cancel() {
  CEF_REQUIRE_UI_THREAD();
  DebugLog("gossip Cancel %d", request_id_);
}

void GossipResourceHandler::OnUploadProgress(CefRefPtr<CefURLRequest> /*request*/,
                                             int64_t /*current*/, int64_t /*total*/) {
  CEF_REQUIRE_UI_THREAD();
}

void GossipResourceHandler::OnDownloadProgress(CefRefPtr<CefURLRequest> /*request*/,
                                               int64_t /*current*/, int64_t /*total*/) {
  CEF_REQUIRE_UI_THREAD();
}

bool GossipResourceHandler::GetAuthCredentials(bool /*isProxy*/, const CefString& /*host*/,
                                               int /*port*/, const CefString& /*realm*/,
                                               const CefString& /*scheme*/,
                                               CefRefPtr<CefAuthCallback> /*callback*/) {
  CEF_REQUIRE_UI_THREAD();
  return false;
}
