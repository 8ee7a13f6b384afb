/*
 * Holds a strong reference to each registered browser in one UI-thread list, so a listed browser
 * stays alive. Lookups scan the list by view, and OpenBrowsers hands out a copy to iterate.
 */
#include "libcef/engine/browser/browser_registry.h"

#include <algorithm>

#include "include/wrapper/cef_helpers.h"
#include "libcef/engine/browser/engine_signal.h"

namespace cef_engine {
namespace {

std::vector<CefRefPtr<BrowserImpl>>& Browsers() {
  // Allocated on the heap and never deleted, so the list is still usable during static
  // destruction.
  static auto* browsers = new std::vector<CefRefPtr<BrowserImpl>>();
  return *browsers;
}

}  // namespace

void RegisterBrowser(CefRefPtr<BrowserImpl> browser) {
  CEF_REQUIRE_UI_THREAD();
  Browsers().push_back(browser);
}

void UnregisterBrowser(BrowserImpl* browser) {
  CEF_REQUIRE_UI_THREAD();
  auto& list = Browsers();
  list.erase(
      std::remove_if(list.begin(), list.end(),
                     [browser](const CefRefPtr<BrowserImpl>& b) { return b.get() == browser; }),
      list.end());
}

CefRefPtr<BrowserImpl> BrowserForView(WebKitWebView* view) {
  CEF_REQUIRE_UI_THREAD();
  for (const auto& b : Browsers()) {
    if (b->view() == view) return b;
  }
  return nullptr;
}

std::vector<CefRefPtr<BrowserImpl>> OpenBrowsers() {
  CEF_REQUIRE_UI_THREAD();
  return Browsers();
}

void CloseAllBrowsers() {
  CEF_REQUIRE_UI_THREAD();
  // Iterates a copy, because RequestClose starts the close, which unregisters the browser and
  // would change the list during the loop.
  for (const auto& b : OpenBrowsers()) b->RequestClose(true);
  RunWorkWaitingForSignalsEnd();
}

}  // namespace cef_engine
