/*
 * Serves the public CreateBrowser call. The arguments are copied, the work moves to the UI thread,
 * and it waits there until the session cookies are restored. Only then is the browser created and
 * shown, and it is pointed at the URL when one was given.
 */
#include "include/base/cef_logging.h"
#include "include/cef_browser.h"
#include "libcef/engine/browser/browser_impl.h"
#include "libcef/engine/browser/session_cookie_keeper.h"

namespace cef_engine {
namespace {

CefRefPtr<BrowserImpl> CreateAndLoad(const CefWindowInfo& window_info, CefRefPtr<CefClient> client,
                                     const std::string& url, const CefBrowserSettings& settings) {
  CefRefPtr<BrowserImpl> browser =
      BrowserImpl::Create(window_info, client, settings, nullptr, window_info.is_popup);
  if (!browser) return nullptr;
  browser->Show();
  if (!url.empty()) browser->Load(url);
  return browser;
}

}  // namespace
}  // namespace cef_engine

bool CefBrowserHost::CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                                   const CefString& url, const CefBrowserSettings& settings,
                                   CefRefPtr<CefRequestContext> /*request_context*/) {
  // The copies are captured by value, so the deferred work never depends on the caller's
  // references.
  const CefWindowInfo info = windowInfo;
  const CefBrowserSettings copy = settings;
  const std::string target = url.ToString();
  // The page's first requests must carry the session cookies of the last run.
  cef_engine::RunOnUiThread([info, client, target, copy] {
    cef_engine::RunAfterSessionCookiesRestored(
        [info, client, target, copy] { cef_engine::CreateAndLoad(info, client, target, copy); });
  });
  // Answers true at once. A later failure in BrowserImpl::Create is dropped, because
  // CreateAndLoad's result is not used.
  return true;
}
