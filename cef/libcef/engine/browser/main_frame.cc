/*
 * Answers a main frame's calls through its browser. Queries read the browser's view at once and
 * give empty or false once the browser is closed, while scripts and loads are posted to the UI
 * thread.
 */
#include "libcef/engine/browser/main_frame.h"

namespace cef_engine {

bool MainFrameImpl::IsValid() { return !browser_->closed(); }

void MainFrameImpl::ExecuteJavaScript(const CefString& code, const CefString& script_url,
                                      int start_line) {
  // The posted task holds its own browser reference and copies of the strings, so it outlives this
  // call. It checks closed() again because the browser may close before the task runs.
  CefRefPtr<BrowserImpl> browser = browser_;
  const std::string source = code.ToString();
  const std::string url = script_url.ToString();
  RunOnUiThread([browser, source, url, start_line] {
    if (browser->closed()) return;
    webkit_web_view_evaluate_javascript(
        browser->view(), source.c_str(), static_cast<gssize>(source.size()), nullptr,
        url.empty() ? nullptr : url.c_str(), nullptr, nullptr, nullptr);
    (void)start_line;  // the engine numbers script lines from 1 itself
  });
}

bool MainFrameImpl::IsFocused() {
  return !browser_->closed() && gtk_widget_has_focus(GTK_WIDGET(browser_->view()));
}

int64_t MainFrameImpl::GetIdentifier() { return browser_->GetIdentifier(); }

CefString MainFrameImpl::GetURL() {
  if (browser_->closed()) return CefString();
  const gchar* uri = webkit_web_view_get_uri(browser_->view());
  return CefString(uri ? uri : "");
}

void MainFrameImpl::LoadURL(const CefString& url) {
  CefRefPtr<BrowserImpl> browser = browser_;
  const std::string target = url.ToString();
  RunOnUiThread([browser, target] { browser->Load(target); });
}

}  // namespace cef_engine
