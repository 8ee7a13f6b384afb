// The web-extension module's entry: WebKit calls it once in every web process
// it starts, before any page exists.
#include <libsoup/soup.h>
#include <webkit2/webkit-web-extension.h>

#include <chrono>
#include <optional>
#include <string>

#include "include/base/cef_logging.h"
#include "include/wrapper/cef_helpers.h"
#include "libcef/crash/reporter/process_reporting.h"
#include "libcef/engine/common/intercept_seal.h"
#include "libcef/engine/common/request_maker.h"
#include "libcef/engine/common/subprocess.h"
#include "libcef/engine/common/wire.h"
#include "libcef/engine/renderer/file_requests.h"
#include "libcef/engine/renderer/page_browser.h"
#include "libcef/engine/renderer/renderer_state.h"
#include "libcef/task/task_internal.h"

namespace cef_engine {
namespace {

// Each frame whose window object is being made or remade is forwarded to its page's PageBrowser;
// ForPage creates that browser if page-created has not already done so.
void OnWindowObjectCleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  PageBrowser::ForPage(page)->OnWindowObjectCleared(frame);
}

// Every user message sent to the page goes to its PageBrowser, and answering TRUE claims it as
// handled here.
gboolean OnPageMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  PageBrowser::ForPage(page)->OnMessage(message);
  return TRUE;
}

// Requests that match an interception pattern, carry no body (GET, HEAD)
// and were made by a document that the program takes go to the browser
// process's private scheme, which answers them through the program's
// resource handler; each is sealed for its method, its document and its
// page. Every other request goes out as the engine made it, with its own
// credentials mode and CORS.
gboolean OnSendRequest(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse*,
                       gpointer) {
  // Interception needs a render-process handler to ask, at least one pattern and a secret to seal
  // with; lacking any of them, requests keep their URLs. This handler never stops a request: every
  // path answers FALSE and at most rewrites the URL.
  const RendererState& state = GetRendererState();
  if (!state.handler || state.intercept_patterns.empty() || state.intercept_secret.empty()) {
    return FALSE;
  }
  const gchar* method = webkit_uri_request_get_http_method(request);
  if (!IsInterceptedMethod(method)) return FALSE;
  const std::string uri = webkit_uri_request_get_uri(request);
  if (!state.intercept_patterns.Matches(uri)) return FALSE;
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  // Reads one request header, or null when the request carries no headers or lacks that one.
  const auto header = [headers](const char* name) {
    return headers ? soup_message_headers_get_one(headers, name) : nullptr;
  };
  const gchar* page_uri = webkit_web_page_get_uri(page);
  // With no requester the document cannot be named, so the request is left alone without asking
  // the program.
  const std::optional<std::string> requester =
      RequesterUrl(uri, header("Origin"), header("Sec-Fetch-Site"), page_uri ? page_uri : "");
  if (!requester ||
      !state.handler->ShouldInterceptRequest(PageBrowser::ForPage(page).get(), *requester)) {
    return FALSE;
  }
  // The seal carries the method, the Origin and Sec-Fetch-Site headers (empty strings when absent)
  // and the page's id.
  const SealedRequest sealed{method, header("Origin") ? header("Origin") : "",
                             header("Sec-Fetch-Site") ? header("Sec-Fetch-Site") : "",
                             webkit_web_page_get_id(page)};
  const std::string redirected =
      InterceptUrl(state.intercept_secret, uri, sealed, std::chrono::steady_clock::now());
  // An empty result means sealing failed, and the request keeps its original URL.
  if (redirected.empty()) {
    LOG(ERROR) << "no random bytes to seal an intercepted request; it goes out as it is";
    return FALSE;
  }
  // Rewriting the URL in place sends the request to the private scheme; answering FALSE still lets
  // it be sent.
  webkit_uri_request_set_uri(request, redirected.c_str());
  return FALSE;
}

// ForPage runs first, so OnBrowserCreated fires before any message or request of the page. The
// file filter is connected before OnSendRequest, so a file: URL is judged before any interception
// rewrite.
void OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  PageBrowser::ForPage(page);
  g_signal_connect(page, "user-message-received", G_CALLBACK(OnPageMessage), nullptr);
  RefuseDisallowedFileRequests(page);
  g_signal_connect(page, "send-request", G_CALLBACK(OnSendRequest), nullptr);
}

}  // namespace

// One state per web process, made on first use; the thread check keeps every caller on the
// renderer thread.
RendererState& GetRendererState() {
  CEF_REQUIRE_RENDERER_THREAD();
  static RendererState state;
  return state;
}

// Null when there is no render-process handler or it offers no load handler, so no load event is
// reported without one.
CefRefPtr<CefLoadHandler> RendererLoadHandler() {
  CEF_REQUIRE_RENDERER_THREAD();
  CefRefPtr<CefRenderProcessHandler> h = GetRendererState().handler;
  return h ? h->GetLoadHandler() : nullptr;
}

void StartRenderer(WebKitWebExtension* extension, GVariant* user_data) {
  StartData start;
  // On missing or malformed data the process still starts; extra_info is given an empty list, so
  // OnRenderThreadCreated never receives null.
  if (!VariantToStartData(user_data, &start)) {
    LOG(ERROR) << "renderer start data missing or malformed; starting without it";
    start.extra_info = CefListValue::Create();
  }
  // Logging and crash reporting are set up first, so the later steps' log lines and crashes are
  // covered.
  if (!start.log_file.empty()) cef_logging::SetLogFile(start.log_file);
  cef_crash::StartRendererCrashReporting(
      {start.crash_dump_folder, start.crash_product, start.crash_version});
  // The calling thread is registered as the renderer thread before GetRendererState, whose thread
  // check it must pass.
  cef_task_internal::RegisterRendererThread();

  RendererState& state = GetRendererState();
  state.intercept_patterns = InterceptMatcher(start.intercept_patterns);
  state.intercept_secret = start.intercept_secret;
  // With no app, or an app without a render-process handler, handler stays null, and each of its
  // callers in this layer skips the call.
  CefRefPtr<CefApp> app = RunRendererEntry();
  state.handler = app ? app->GetRenderProcessHandler() : nullptr;
  if (state.handler) {
    state.handler->OnRenderThreadCreated(start.extra_info);
    state.handler->OnWebKitInitialized();
  }
  // Signals are connected last, so no page or frame event can arrive before the patterns, secret
  // and handler are in place.
  g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(OnWindowObjectCleared), nullptr);
}

}  // namespace cef_engine

// WebKit finds this exported C symbol in the module and passes the user data the browser process
// set for its web extensions.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, GVariant* user_data) {
  cef_engine::StartRenderer(extension, user_data);
}
