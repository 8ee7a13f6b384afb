/*
 * Serves the private interception scheme. Each request that arrives is checked in order: it must
 * use a bodiless method, carry a seal that opens with this run's secret against the method,
 * Origin, Sec-Fetch-Site and page id, not have been spent before, and have an original URL the
 * patterns match. A request that passes goes to an InterceptJob. The job drives the browser's
 * resource handler, or a PassThroughHandler, through ProcessRequest, GetResponseHeaders and
 * ReadResponse, gathers the body in memory and finishes the engine's request once. Patterns sit in
 * a mutex-guarded global list that RegisterInterceptScheme copies when it runs, so patterns added
 * later never reach an already registered scheme.
 */
#include "libcef/engine/browser/intercept.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>

#include "include/base/cef_logging.h"
#include "include/cef_request_handler.h"
#include "libcef/engine/browser/browser_registry.h"
#include "libcef/engine/browser/engine_signal.h"
#include "libcef/engine/browser/pass_through_handler.h"
#include "libcef/engine/common/intercept_matcher.h"
#include "libcef/engine/common/intercept_seal.h"
#include "libcef/urlrequest/request_impl.h"

namespace cef_engine {
namespace {

// Guards g_patterns, which CefRegisterInterceptPattern appends to and InterceptPatterns copies,
// from whichever threads call them.
std::mutex g_patterns_mutex;
std::vector<std::string> g_patterns;

// How much ReadResponse is asked for at a time.
constexpr int kReadChunk = 64 * 1024;

// Logs the reason, then finishes the engine's request with a WebKit network error whose message is
// `why`; the GError is freed once the engine has taken it.
void FinishWithError(WebKitURISchemeRequest* scheme_request, gint code, const char* why) {
  LOG(INFO) << "intercepted request ended without an answer: " << why;
  GError* error = g_error_new_literal(WEBKIT_NETWORK_ERROR, code, why);
  webkit_uri_scheme_request_finish_error(scheme_request, error);
  g_error_free(error);
}

// A missing header and any value not listed here become RT_SUB_RESOURCE; "empty" becomes RT_XHR.
cef_resource_type_t ResourceTypeFromFetchDest(const char* dest) {
  const std::string d = dest ? dest : "";
  if (d == "empty") return RT_XHR;
  if (d == "document") return RT_MAIN_FRAME;
  if (d == "iframe" || d == "frame") return RT_SUB_FRAME;
  if (d == "script") return RT_SCRIPT;
  if (d == "style") return RT_STYLESHEET;
  if (d == "image") return RT_IMAGE;
  if (d == "font") return RT_FONT_RESOURCE;
  if (d == "audio" || d == "video" || d == "track") return RT_MEDIA;
  return RT_SUB_RESOURCE;
}

// One intercepted request, answered from a resource handler. The engine's
// request is finished exactly once: with the whole answer, or with an error.
class InterceptJob : public CefCallback {
 public:
  // Takes its own reference on the engine request so it stays valid however long the handler
  // takes; the destructor releases it.
  InterceptJob(WebKitURISchemeRequest* scheme_request, CefRefPtr<CefResourceHandler> handler,
               CefRefPtr<CefRequest> request)
      : scheme_request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(scheme_request))),
        handler_(handler),
        request_(request),
        response_(CefResponse::Create()) {}

  void Start() {
    // Keeps the job alive through ProcessRequest even if the handler drops the reference it was
    // handed.
    CefRefPtr<InterceptJob> self(this);
    if (!handler_->ProcessRequest(request_, this)) Fail("the resource handler refused the request");
  }

  // CefCallback: any thread.
  void Continue() override {
    CefRefPtr<InterceptJob> self(this);
    // The handler may call from any thread. Job state is touched only on the UI thread, and the
    // captured `self` keeps the job alive until the call runs there.
    RunOnUiThread([self] { self->OnContinue(); });
  }
  void Cancel() override {
    CefRefPtr<InterceptJob> self(this);
    RunOnUiThread([self] { self->Fail("the resource handler cancelled the request"); });
  }

 private:
  ~InterceptJob() override { g_object_unref(scheme_request_); }

  // A Continue that arrives while ReadAvailable loops (a handler calling it from inside
  // ReadResponse) only sets continue_pending_, so the loop reads again instead of nesting. Headers
  // are asked for once, on the first Continue; the length and redirect the handler gives are not
  // used.
  void OnContinue() {
    if (finished_) return;
    if (reading_) {
      continue_pending_ = true;
      return;
    }
    if (!headers_done_) {
      headers_done_ = true;
      int64_t length = -1;
      CefString redirect;
      handler_->GetResponseHeaders(response_, length, redirect);
    }
    ReadAvailable();
  }

  // False from ReadResponse ends the body and finishes with what was gathered. A positive count
  // appends. Zero stops and waits for Continue, unless Continue came during that call. Example:
  // with 4,190,000 bytes held, a 65,536-byte chunk makes 4,255,536, which is over the 4,194,304
  // cap, so the job fails.
  void ReadAvailable() {
    reading_ = true;
    char buffer[kReadChunk];
    for (;;) {
      continue_pending_ = false;
      int read = 0;
      if (!handler_->ReadResponse(buffer, kReadChunk, read, this)) {
        reading_ = false;
        Finish();
        return;
      }
      if (read > 0) {
        // Clamps a count larger than the buffer the handler was given.
        const size_t n = static_cast<size_t>(std::min(read, kReadChunk));
        if (body_.size() + n > kMaxInterceptedBytes) {
          reading_ = false;
          // Tells the handler to stop producing before the engine gets the error.
          handler_->Cancel();
          Fail("the answer is larger than an intercepted request may bring");
          return;
        }
        body_.append(buffer, n);
      } else if (!continue_pending_) {
        break;  // the handler calls Continue when more is ready
      }
    }
    reading_ = false;
  }

  void Finish() {
    if (finished_) return;
    finished_ = true;
    // The engine reads the body where it is, without a copy.
    auto* body = new std::string(std::move(body_));
    const auto length = static_cast<gint64>(body->size());
    // The GBytes owns the heap string and deletes it when its last reference goes. The stream
    // keeps its own reference, so dropping ours here leaves the body alive for the engine.
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
    g_object_unref(stream);
    // A status of 0 or less from the handler becomes 200; empty status text is passed as null.
    const int status = response_->GetStatus() > 0 ? response_->GetStatus() : 200;
    const std::string status_text = response_->GetStatusText().ToString();
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status),
                                          status_text.empty() ? nullptr : status_text.c_str());
    const std::string mime = response_->GetMimeType().ToString();
    if (!mime.empty()) webkit_uri_scheme_response_set_content_type(response, mime.c_str());
    // Built fresh from the handler's header map; append keeps repeated names as separate lines.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    CefResponse::HeaderMap map;
    response_->GetHeaderMap(map);
    for (const auto& header : map) {
      soup_message_headers_append(headers, header.first.ToString().c_str(),
                                  header.second.ToString().c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(scheme_request_, response);
    g_object_unref(response);
  }

  // Drops a partial body at once, since one near the cap may hold megabytes until the job itself
  // is released.
  void Fail(const char* why) {
    if (finished_) return;
    finished_ = true;
    body_.clear();
    body_.shrink_to_fit();
    FinishWithError(scheme_request_, WEBKIT_NETWORK_ERROR_CANCELLED, why);
  }

  WebKitURISchemeRequest* scheme_request_;
  CefRefPtr<CefResourceHandler> handler_;
  CefRefPtr<CefRequest> request_;
  CefRefPtr<CefResponse> response_;
  std::string body_;
  // Set on the first Continue, so GetResponseHeaders runs once.
  bool headers_done_ = false;
  // True only while ReadAvailable loops; it makes a nested Continue defer instead of recursing.
  bool reading_ = false;
  bool continue_pending_ = false;
  // Set by Finish or Fail, so the engine's request is finished once and later Continue or Cancel
  // calls do nothing.
  bool finished_ = false;

  IMPLEMENT_REFCOUNTING(InterceptJob);
};

// The original request, as the page made it (a bodiless one: no upload is
// ever asked for).
CefRefPtr<CefRequest> RequestFrom(WebKitURISchemeRequest* scheme_request, const std::string& url,
                                  const char* method) {
  CefRefPtr<CefRequestImpl> request = new CefRequestImpl();
  request->SetURL(url);
  request->SetMethod(method);
  CefRequest::HeaderMap map;
  // Stays null when the engine gives no headers, and the type then falls back to RT_SUB_RESOURCE.
  const char* fetch_dest = nullptr;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(scheme_request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) map.emplace(name, value);
    fetch_dest = soup_message_headers_get_one(headers, "Sec-Fetch-Dest");
  }
  request->SetHeaderMap(map);
  request->SetResourceType(ResourceTypeFromFetchDest(fetch_dest));
  return request.get();
}

// The request as its seal must name it, from what the engine wrote on it.
SealedRequest SealedRequestOf(WebKitURISchemeRequest* scheme_request, const char* method) {
  // Missing headers become empty strings and a request without a view gets page id 0, so the seal
  // opens only if it was made with those same values.
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(scheme_request);
  const auto header = [headers](const char* name) {
    const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
    return std::string(value ? value : "");
  };
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(scheme_request);
  return SealedRequest{method, header("Origin"), header("Sec-Fetch-Site"),
                       view ? webkit_web_view_get_page_id(view) : 0};
}

// What the scheme checks each request against: the patterns as registered
// when the scheme was, and the seals already used.
struct InterceptScheme {
  // Fixed when the scheme is registered; CefRegisterInterceptPattern calls made afterwards do not
  // reach it.
  InterceptMatcher patterns;
  SpentSeals spent;
};

// Frees the scheme's state when the engine releases the data passed at registration.
void FreeScheme(gpointer data) { delete static_cast<InterceptScheme*>(data); }

void OnInterceptRequest(WebKitURISchemeRequest* scheme_request, gpointer data) {
  auto* scheme = static_cast<InterceptScheme*>(data);
  // Any page may ask for the scheme; only what the renderer redirected in
  // this run, sealed for this very request and not used before, and what the
  // patterns take is served, checked before anything is fetched for it. A
  // request that may carry a body ends before the engine is asked for it:
  // the engine cannot give every kind (a Blob or File part ends the process).
  const gchar* method = webkit_uri_scheme_request_get_http_method(scheme_request);
  if (!IsInterceptedMethod(method)) {
    FinishWithError(scheme_request, WEBKIT_NETWORK_ERROR_FAILED,
                    "only requests without a body are intercepted");
    return;
  }
  // One reading of the clock serves both opening and spending the seal, so both are judged at the
  // same instant.
  const auto now = std::chrono::steady_clock::now();
  const gchar* path = webkit_uri_scheme_request_get_path(scheme_request);
  const std::optional<OpenedSeal> seal =
      OpenSeal(path ? path : "", InterceptSecret(), SealedRequestOf(scheme_request, method), now);
  if (!seal) {
    FinishWithError(scheme_request, WEBKIT_NETWORK_ERROR_FAILED,
                    "not a request that the interception redirected");
    return;
  }
  // Spending comes before the pattern check, so a seal that opens is used up even when its URL
  // then fails the patterns.
  if (!scheme->spent.Spend(*seal, now)) {
    FinishWithError(scheme_request, WEBKIT_NETWORK_ERROR_FAILED, "the seal was used before");
    return;
  }
  if (!scheme->patterns.Matches(seal->url)) {
    FinishWithError(scheme_request, WEBKIT_NETWORK_ERROR_FAILED,
                    "not a request that the interception redirected");
    return;
  }
  CefRefPtr<BrowserImpl> browser =
      BrowserForView(webkit_uri_scheme_request_get_web_view(scheme_request));
  if (!browser) {
    FinishWithError(scheme_request, WEBKIT_NETWORK_ERROR_FAILED,
                    "intercepted request without its browser");
    return;
  }
  CefRefPtr<CefRequest> request = RequestFrom(scheme_request, seal->url, method);
  CefRefPtr<CefRequestHandler> request_handler =
      browser->client() ? browser->client()->GetRequestHandler() : nullptr;
  CefRefPtr<CefResourceHandler> handler =
      request_handler
          ? request_handler->GetResourceHandler(browser, browser->GetMainFrame(), request)
          : nullptr;
  // With no handler offered, the request is fetched unchanged by PassThroughHandler.
  if (!handler) handler = new PassThroughHandler();
  // `job` holds the job only until this returns; after that the handler's callbacks and posted
  // tasks keep it alive.
  CefRefPtr<InterceptJob> job = new InterceptJob(scheme_request, handler, request);
  job->Start();
}

}  // namespace

// Returns a copy taken under the lock, so callers never see the list change under them.
std::vector<std::string> InterceptPatterns() {
  std::lock_guard<std::mutex> lock(g_patterns_mutex);
  return g_patterns;
}

const std::string& InterceptSecret() {
  // A function-local static is initialized once, even when several threads call this together. An
  // empty token is logged and kept, not retried.
  static const std::string secret = [] {
    std::string token = RandomHexToken();
    if (token.empty()) {
      LOG(ERROR) << "no random bytes for the interception secret; nothing is intercepted";
    }
    return token;
  }();
  return secret;
}

void RegisterInterceptScheme(WebKitWebContext* web_context) {
  // The engine owns the InterceptScheme and frees it through FreeScheme; the patterns are copied
  // now.
  webkit_web_context_register_uri_scheme(
      web_context, kInterceptScheme, EngineCallback<OnInterceptRequest>(),
      new InterceptScheme{InterceptMatcher(InterceptPatterns())}, FreeScheme);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  // Lets pages fetch the scheme across origins and treats it as secure, so secure pages may load
  // from it.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kInterceptScheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, kInterceptScheme);
}

}  // namespace cef_engine

// Appends without removing duplicates; only schemes registered afterwards take the new pattern.
void CefRegisterInterceptPattern(const CefString& url_pattern) {
  std::lock_guard<std::mutex> lock(cef_engine::g_patterns_mutex);
  cef_engine::g_patterns.push_back(url_pattern.ToString());
}

bool CefUrlMatchesPattern(const CefString& url_pattern, const CefString& url) {
  // Builds a one-pattern matcher on each call, so the answer does not depend on the registered
  // patterns.
  return cef_engine::InterceptMatcher({url_pattern.ToString()}).Matches(url.ToString());
}
