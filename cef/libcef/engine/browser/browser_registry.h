#ifndef CEF_LIBCEF_ENGINE_BROWSER_BROWSER_REGISTRY_H_
#define CEF_LIBCEF_ENGINE_BROWSER_BROWSER_REGISTRY_H_

#include <webkit2/webkit2.h>

#include <vector>

#include "libcef/engine/browser/browser_impl.h"

namespace cef_engine {

// The open browsers, UI thread only. A browser is listed from creation until
// its close begins.
void RegisterBrowser(CefRefPtr<BrowserImpl> browser);
void UnregisterBrowser(BrowserImpl* browser);
CefRefPtr<BrowserImpl> BrowserForView(WebKitWebView* view);
std::vector<CefRefPtr<BrowserImpl>> OpenBrowsers();
// Force-closes every open browser (at shutdown), and completes the closes
// still waiting for the end of an engine signal.
void CloseAllBrowsers();

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_BROWSER_BROWSER_REGISTRY_H_
