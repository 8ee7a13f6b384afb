#include "libcef/engine/browser/browser_registry.h"

#include <algorithm>

#include "libcef/engine/browser/engine_signal.h"

namespace cef_engine {
namespace {

std::vector<CefRefPtr<BrowserImpl>>& Browsers() {
  static auto* browsers = new std::vector<CefRefPtr<BrowserImpl>>();
  return *browsers;
}

}  // namespace

void RegisterBrowser(CefRefPtr<BrowserImpl> browser) { Browsers().push_back(browser); }

void UnregisterBrowser(BrowserImpl* browser) {
  auto& list = Browsers();
  list.erase(
      std::remove_if(list.begin(), list.end(),
                     [browser](const CefRefPtr<BrowserImpl>& b) { return b.get() == browser; }),
      list.end());
}

CefRefPtr<BrowserImpl> BrowserForView(WebKitWebView* view) {
  for (const auto& b : Browsers()) {
    if (b->view() == view) return b;
  }
  return nullptr;
}

std::vector<CefRefPtr<BrowserImpl>> OpenBrowsers() { return Browsers(); }

void CloseAllBrowsers() {
  for (const auto& b : OpenBrowsers()) b->RequestClose(true);
  RunWorkWaitingForSignalsEnd();
}

}  // namespace cef_engine
