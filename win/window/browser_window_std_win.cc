/*
 * Hosts one browser as a child view of a parent widget, and gives the main browser and its popups
 * one shared client handler. CreateBrowser remembers the rectangle it was asked for, and
 * OnBrowserCreated places the new view there before passing the browser to the base class. Show,
 * Hide, SetBounds and SetFocus do nothing until a browser exists, because GetWindowHandle yields 0
 * before then.
 */
#include "win/window/browser_window_std_win.h"

#include "platform/thread_checker.h"

BrowserWindowStdWin::BrowserWindowStdWin(Delegate* delegate, const std::string& startup_url)
    : BrowserWindow(delegate), startup_url_(startup_url) {
  // Popups get this same handler through GetPopupConfig.
  client_handler_ = new SimpleHandler(this);
}

void BrowserWindowStdWin::CreateBrowser(platform::WidgetHandle parent, const CefRect& rect,
                                        const CefBrowserSettings& settings,
                                        CefRefPtr<CefRequestContext> request_context) {
  DCHECK_ON_MAIN_THREAD();
  // Kept for OnBrowserCreated, which places the view here once the browser exists.
  creation_rect_ = rect;
  CefWindowInfo window_info;
  window_info.SetAsChild(static_cast<CefWindowHandle>(parent), rect);
  CefBrowserHost::CreateBrowser(window_info, client_handler_, startup_url_, settings,
                                request_context);
}

void BrowserWindowStdWin::GetPopupConfig(platform::WidgetHandle temp_handle,
                                         CefWindowInfo& window_info, CefRefPtr<CefClient>& client,
                                         CefBrowserSettings&) {
  DCHECK_ON_MAIN_THREAD();
  // The temporary handle is the popup's parent, and the popup has an empty window name.
  window_info.SetAsPopup(static_cast<CefWindowHandle>(temp_handle), CefString());
  client = client_handler_;
}

void BrowserWindowStdWin::ShowPopup(platform::WidgetHandle, int x, int y, size_t width,
                                    size_t height) {
  DCHECK_ON_MAIN_THREAD();
  // Placed before it is shown, so the popup first appears at its final bounds.
  SetBounds(x, y, width, height);
  Show();
}

void BrowserWindowStdWin::OnBrowserCreated(CefRefPtr<CefBrowser> browser) {
  DCHECK_ON_MAIN_THREAD();
  const platform::WidgetHandle view = browser->GetHost()->GetWindowHandle();
  // The engine's own placement is overridden with the rectangle given to CreateBrowser.
  platform::PlaceChild(view, platform::WindowRect{creation_rect_.x, creation_rect_.y,
                                                  creation_rect_.width, creation_rect_.height});
  BrowserWindow::OnBrowserCreated(browser);
}

void BrowserWindowStdWin::Show() {
  DCHECK_ON_MAIN_THREAD();
  const platform::WidgetHandle view = GetWindowHandle();
  if (view && !platform::IsChildVisible(view)) platform::ShowChild(view);
}

void BrowserWindowStdWin::Hide() {
  DCHECK_ON_MAIN_THREAD();
  // Shrunk rather than hidden, as a minimised window's browser is.
  const platform::WidgetHandle view = GetWindowHandle();
  if (view) platform::ResizeChild(view, 0, 0);
}

void BrowserWindowStdWin::SetBounds(int x, int y, size_t width, size_t height) {
  DCHECK_ON_MAIN_THREAD();
  const platform::WidgetHandle view = GetWindowHandle();
  if (view) {
    platform::PlaceChild(
        view, platform::WindowRect{x, y, static_cast<int>(width), static_cast<int>(height)});
  }
}

void BrowserWindowStdWin::SetFocus(bool focus) {
  DCHECK_ON_MAIN_THREAD();
  if (browser_) browser_->GetHost()->SetFocus(focus);
}

platform::WidgetHandle BrowserWindowStdWin::GetWindowHandle() const {
  // 0 until the base class has a browser, which is why every caller above tests the handle.
  return browser_ ? static_cast<platform::WidgetHandle>(browser_->GetHost()->GetWindowHandle()) : 0;
}
