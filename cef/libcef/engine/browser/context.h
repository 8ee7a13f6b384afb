#ifndef CEF_LIBCEF_ENGINE_BROWSER_CONTEXT_H_
#define CEF_LIBCEF_ENGINE_BROWSER_CONTEXT_H_

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "include/cef_app.h"
#include "libcef/engine/browser/webkit_cookie_store.h"

namespace cef_engine {

// What CefInitialize set up; lives until CefShutdown. UI thread only.
struct BrowserContext {
  WebKitWebContext* web_context = nullptr;
  WebKitWebsiteDataManager* data_manager = nullptr;
  // The global cookie manager's store over the engine's cookies.
  std::shared_ptr<WebKitCookieStore> cookie_store;
  CefRefPtr<CefApp> app;
  CefSettings settings;
  // Switches the program added in OnBeforeCommandLineProcessing.
  bool disable_web_security = false;
  bool enable_media_stream = false;
};

// The running context, or null outside CefInitialize .. CefShutdown.
BrowserContext* GetBrowserContext();

// The folder WebKit loads renderer modules from: `browser_subprocess_path`
// itself when it is a folder, else that path + ".d"; the program's path + ".d"
// when the setting is empty.
std::string RendererModuleFolder(const std::string& browser_subprocess_path);

// Each view gets settings made from the context.
WebKitSettings* NewViewSettings(const BrowserContext& context);

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_BROWSER_CONTEXT_H_
