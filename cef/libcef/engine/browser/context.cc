#include "libcef/engine/browser/context.h"

#include <gtk/gtk.h>

#include <string>

#include "include/base/cef_logging.h"
#include "include/cef_command_line.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "libcef/cookie/memory_cookie_store.h"
#include "libcef/crash/reporter/process_reporting.h"
#include "libcef/engine/browser/browser_registry.h"
#include "libcef/engine/browser/downloads.h"
#include "libcef/engine/browser/engine_processes.h"
#include "libcef/engine/browser/intercept.h"
#include "libcef/engine/browser/start_data.h"
#include "libcef/engine/browser/webkit_cookie_store.h"
#include "libcef/task/task_internal.h"
#include "libcef/urlrequest/urlrequest_internal.h"
#include "platform/directory.h"
#include "platform/module_folder.h"
#include "platform/private_folder.h"

namespace cef_engine {
namespace {

BrowserContext* g_context = nullptr;

// Bounds the last save of the session cookies should the engine not answer.
constexpr int64_t kSessionCookieShutdownWaitMs = 5000;
// How long the engine's processes have to end on their own once the engine
// has let them go, before they are killed.
constexpr int64_t kEngineProcessesEndMs = 2000;

WebKitWebsiteDataManager* NewDataManager(const std::string& cache_path) {
  if (cache_path.empty()) return webkit_website_data_manager_new_ephemeral();
  const std::string cache = cache_path + "/Cache";
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", cache_path.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  if (!platform::EnsurePrivateFolder(cache_path, platform::MissingParents::kMake)) {
    LOG(ERROR) << "cache folder not private: " << cache_path;
  }
  // Cookies with an expiry survive restarts in this store.
  const std::string cookies = cache_path + "/Cookies";
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager), cookies.c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return manager;
}

// The switches of the program's command line that change the engine.
void ApplySwitches(const CefMainArgs& args, BrowserContext* context) {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromArgv(args.argc, args.argv);
  if (context->app) context->app->OnBeforeCommandLineProcessing(CefString(), command_line);
  context->disable_web_security = command_line->HasSwitch("disable-web-security");
  context->enable_media_stream = command_line->HasSwitch("enable-media-stream") &&
                                 command_line->GetSwitchValue("enable-media-stream") != "0";
  if (command_line->HasSwitch("no-proxy-server")) {
    webkit_website_data_manager_set_network_proxy_settings(
        context->data_manager, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
  }
  const std::string lang = command_line->GetSwitchValue("lang");
  if (!lang.empty()) {
    const gchar* languages[] = {lang.c_str(), nullptr};
    webkit_web_context_set_preferred_languages(context->web_context, languages);
  }
}

gboolean RunContextInitialized(gpointer) {
  if (g_context && g_context->app) {
    CefRefPtr<CefBrowserProcessHandler> handler = g_context->app->GetBrowserProcessHandler();
    if (handler) handler->OnContextInitialized();
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

BrowserContext* GetBrowserContext() {
  CEF_REQUIRE_UI_THREAD();
  return g_context;
}

std::string RendererModuleFolder(const std::string& browser_subprocess_path) {
  const std::string path =
      browser_subprocess_path.empty() ? platform::ExecutablePath() : browser_subprocess_path;
  return platform::IsDirectory(path) ? path : path + ".d";
}

WebKitSettings* NewViewSettings(const BrowserContext& context) {
  WebKitSettings* settings = webkit_settings_new();
  const std::string agent = context.settings.user_agent.ToString();
  if (!agent.empty()) webkit_settings_set_user_agent(settings, agent.c_str());
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  webkit_settings_set_disable_web_security(settings, context.disable_web_security);
  // A page of a file: URL reads the files beside it; the renderer's file
  // filter keeps it to the files its application allows.
  webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
  // A file: page reads other origins under CORS, as a web page does, and the
  // engine names it "Origin: file://" on those requests, which no document
  // of a web origin can send. Universal access would spare it CORS, but the
  // engine also grants it to every worker started under such a page,
  // whoever's frame starts it, and takes the Origin off their requests.
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_enable_media_stream(settings, context.enable_media_stream);
  return settings;
}

}  // namespace cef_engine

bool CefInitialize(const CefMainArgs& args, const CefSettings& settings,
                   CefRefPtr<CefApp> application, void* /*windows_sandbox_info*/) {
  using namespace cef_engine;
  if (g_context) {
    LOG(ERROR) << "CefInitialize called twice";
    return false;
  }
  const std::string log_file = settings.log_file.ToString();
  if (!log_file.empty()) {
    gchar* folder = g_path_get_dirname(log_file.c_str());
    if (!platform::EnsurePrivateFolder(folder, platform::MissingParents::kMake))
      LOG(ERROR) << "log folder not private: " << folder;
    g_free(folder);
  }
  if (!log_file.empty() && !cef_logging::SetLogFile(log_file)) {
    LOG(ERROR) << "log file cannot be opened: " << log_file;
  }
  const std::string program = platform::ExecutablePath();
  cef_crash::StartBrowserCrashReporting(program, platform::FolderOfPath(program),
                                        settings.cache_path.ToString(),
                                        settings.product_version.ToString(), log_file);

  int argc = args.argc;
  char** argv = args.argv;
  if (!gtk_init_check(&argc, &argv)) {
    LOG(ERROR) << "no display: the browser process cannot start";
    return false;
  }
  if (settings.multi_threaded_message_loop) {
    LOG(ERROR) << "multi_threaded_message_loop is not supported";
    return false;
  }
  // The inspector server reads its address when the first web context is
  // made, so it is set before.
  if (settings.remote_debugging_port > 0) {
    const std::string address = "127.0.0.1:" + std::to_string(settings.remote_debugging_port);
    g_setenv("WEBKIT_INSPECTOR_HTTP_SERVER", address.c_str(), TRUE);
  } else {
    // Not inherited from a parent that had one.
    g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
  }
  if (!cef_task_internal::InitUiThread()) {
    LOG(ERROR) << "CefInitialize must run on the main thread";
    return false;
  }

  auto* context = new BrowserContext();
  context->app = application;
  context->settings = settings;
  context->data_manager = NewDataManager(settings.cache_path.ToString());
  context->web_context = webkit_web_context_new_with_website_data_manager(context->data_manager);
  g_context = context;

  ApplySwitches(args, context);
  // The browser process's own requests present themselves as the pages do.
  cef_urlrequest_internal::SetUserAgent(settings.user_agent.ToString());
  const std::string modules = RendererModuleFolder(settings.browser_subprocess_path.ToString());
  webkit_web_context_set_web_extensions_directory(context->web_context, modules.c_str());
  context->cookie_store = std::make_shared<WebKitCookieStore>(
      webkit_website_data_manager_get_cookie_manager(context->data_manager));
  cef_cookie_internal::SetGlobalCookieStore(context->cookie_store);
  ConnectStartData(context->web_context, log_file);
  CancelEveryDownload(context->web_context);
  RegisterInterceptScheme(context->web_context);

  g_idle_add(RunContextInitialized, nullptr);
  return true;
}

void CefRunMessageLoop() {
  CEF_REQUIRE_UI_THREAD();
  cef_task_internal::RunUiLoop();
}

void CefQuitMessageLoop() {
  if (CefCurrentlyOn(TID_UI)) {
    cef_task_internal::QuitUiLoop();
  } else {
    CefPostTask(TID_UI, [] { cef_task_internal::QuitUiLoop(); });
  }
}

void CefShutdown() {
  using namespace cef_engine;
  if (!g_context) return;
  CEF_REQUIRE_UI_THREAD();
  CloseAllBrowsers();
  // A cookie set just before the end is saved with the rest.
  g_context->cookie_store->CloseSessionCookies(kSessionCookieShutdownWaitMs);
  cef_cookie_internal::SetGlobalCookieStore(
      std::make_shared<cef_cookie_internal::MemoryCookieStore>(nullptr));
  g_context->cookie_store.reset();
  cef_task_internal::Shutdown();
  BrowserContext* context = g_context;
  g_context = nullptr;
  g_object_unref(context->web_context);
  g_object_unref(context->data_manager);
  delete context;
  EndEngineChildProcesses(EngineHelperFolder(), kEngineProcessesEndMs);
}
