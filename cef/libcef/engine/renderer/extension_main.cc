// The web-extension module's entry: WebKit calls it once in every web process
// it starts, before any page exists.
#include <webkit2/webkit-web-extension.h>

#include "include/base/cef_logging.h"
#include "libcef/crash/reporter/process_reporting.h"
#include "libcef/engine/common/subprocess.h"
#include "libcef/engine/common/wire.h"
#include "libcef/engine/renderer/file_requests.h"
#include "libcef/engine/renderer/page_browser.h"
#include "libcef/engine/renderer/renderer_state.h"
#include "libcef/task/task_internal.h"

namespace cef_engine {
namespace {

void OnWindowObjectCleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  PageBrowser::ForPage(page)->OnWindowObjectCleared(frame);
}

gboolean OnPageMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  PageBrowser::ForPage(page)->OnMessage(message);
  return TRUE;
}

// Requests that match an interception pattern go to the browser process's
// private scheme, which answers them through the program's resource handler.
gboolean OnSendRequest(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
  const auto& patterns = GetRendererState().intercept_patterns;
  if (patterns.empty()) return FALSE;
  const std::string uri = webkit_uri_request_get_uri(request);
  for (GRegex* pattern : patterns) {
    if (g_regex_match(pattern, uri.c_str(), G_REGEX_MATCH_DEFAULT, nullptr)) {
      gchar* escaped = g_uri_escape_string(uri.c_str(), nullptr, FALSE);
      const std::string redirected = std::string(kInterceptScheme) + ":" + escaped;
      g_free(escaped);
      webkit_uri_request_set_uri(request, redirected.c_str());
      break;
    }
  }
  return FALSE;
}

void OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  PageBrowser::ForPage(page);
  g_signal_connect(page, "user-message-received", G_CALLBACK(OnPageMessage), nullptr);
  RefuseDisallowedFileRequests(page);
  g_signal_connect(page, "send-request", G_CALLBACK(OnSendRequest), nullptr);
}

}  // namespace

RendererState& GetRendererState() {
  static RendererState state;
  return state;
}

CefRefPtr<CefLoadHandler> RendererLoadHandler() {
  CefRefPtr<CefRenderProcessHandler> h = GetRendererState().handler;
  return h ? h->GetLoadHandler() : nullptr;
}

void StartRenderer(WebKitWebExtension* extension, GVariant* user_data) {
  StartData start;
  if (!VariantToStartData(user_data, &start)) {
    LOG(ERROR) << "renderer start data missing or malformed; starting without it";
    start.extra_info = CefListValue::Create();
  }
  if (!start.log_file.empty()) cef_logging::SetLogFile(start.log_file);
  cef_crash::StartRendererCrashReporting(
      {start.crash_dump_folder, start.crash_product, start.crash_version});
  cef_task_internal::RegisterRendererThread();

  RendererState& state = GetRendererState();
  for (const std::string& p : start.intercept_patterns) {
    // A backtracking matcher without limits would recurse once per character
    // of the URL, and any page chooses its request URLs: GLib's matcher
    // bounds its work and fails instead.
    const std::string whole = "\\A(?:" + p + ")\\z";
    GError* error = nullptr;
    GRegex* regex = g_regex_new(whole.c_str(), G_REGEX_OPTIMIZE, G_REGEX_MATCH_DEFAULT, &error);
    if (regex) {
      state.intercept_patterns.push_back(regex);
    } else {
      LOG(ERROR) << "interception pattern refused: " << p << " (" << error->message << ")";
      g_error_free(error);
    }
  }
  CefRefPtr<CefApp> app = RunRendererEntry();
  state.handler = app ? app->GetRenderProcessHandler() : nullptr;
  if (state.handler) {
    state.handler->OnRenderThreadCreated(start.extra_info);
    state.handler->OnWebKitInitialized();
  }
  g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(OnWindowObjectCleared), nullptr);
}

}  // namespace cef_engine

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, GVariant* user_data) {
  cef_engine::StartRenderer(extension, user_data);
}
