/*
 * Hooks the web context's initialize-web-extensions signal so that each web process started
 * afterwards receives one variant of start data. The variant holds the intercept patterns and
 * secret, the log file, the crash-dump settings and a list that the application's browser-process
 * handler may fill. The log file path is copied into a heap source, and FreeSource is passed as
 * the connection's destroy function.
 */
#include "libcef/engine/browser/start_data.h"

#include "libcef/crash/reporter/process_reporting.h"
#include "libcef/engine/browser/context.h"
#include "libcef/engine/browser/engine_signal.h"
#include "libcef/engine/browser/intercept.h"
#include "libcef/engine/common/wire.h"

namespace cef_engine {
namespace {

// Holds the log path for as long as the signal stays connected; the handler only reads it.
struct StartDataSource {
  std::string log_file;
};

void OnInitializeWebExtensions(WebKitWebContext* web_context, gpointer user_data) {
  const auto* source = static_cast<const StartDataSource*>(user_data);
  StartData data;
  // A fresh list for each process, so a handler never sees what it wrote for an earlier renderer.
  data.extra_info = CefListValue::Create();
  data.intercept_patterns = InterceptPatterns();
  data.intercept_secret = InterceptSecret();
  data.log_file = source->log_file;
  const cef_crash::RendererCrashSettings crash = cef_crash::GetRendererCrashSettings();
  data.crash_dump_folder = crash.dump_folder;
  data.crash_product = crash.product;
  data.crash_version = crash.version;
  // With no context, app or browser-process handler, the list goes out empty and the rest of the
  // start data still goes.
  BrowserContext* context = GetBrowserContext();
  if (context && context->app) {
    CefRefPtr<CefBrowserProcessHandler> handler = context->app->GetBrowserProcessHandler();
    if (handler) handler->OnRenderProcessThreadCreated(data.extra_info);
  }
  webkit_web_context_set_web_extensions_initialization_user_data(web_context,
                                                                 StartDataToVariant(data));
}

void FreeSource(gpointer data, GClosure*) { delete static_cast<StartDataSource*>(data); }

}  // namespace

void ConnectStartData(WebKitWebContext* web_context, const std::string& log_file) {
  ConnectEngineSignal<OnInitializeWebExtensions>(web_context, "initialize-web-extensions",
                                                 new StartDataSource{log_file}, FreeSource);
}

}  // namespace cef_engine
