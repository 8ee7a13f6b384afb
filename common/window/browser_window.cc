/*
 * Implements the shared part of BrowserWindow. It receives the client handler's callbacks on the
 * main thread and passes them on to the window's delegate, keeping the browser and a closing flag.
 * The browser is stored when it is created and the flag is set when closing starts. When this same
 * browser closes, the handler is detached and the delegate is told last, since the delegate may
 * delete this object.
 */
#include "common/window/browser_window.h"

#include "platform/thread_checker.h"

BrowserWindow::BrowserWindow(Delegate* delegate) : delegate_(delegate) {}

BrowserWindow::~BrowserWindow() {
  if (client_handler_) {
    // The browser may outlive this window (it is closing); it must not
    // report here any more.
    client_handler_->DetachDelegate();
    client_handler_ = nullptr;
  }
}

// The scale is fixed at 1, and setting it does nothing unless a subclass overrides both methods.
void BrowserWindow::SetDeviceScaleFactor(float) {}

float BrowserWindow::GetDeviceScaleFactor() const { return 1.0f; }

// The browser is stored before the delegate hears of it, so GetBrowser already returns it during
// that call.
void BrowserWindow::OnBrowserCreated(CefRefPtr<CefBrowser> browser) {
  DCHECK_ON_MAIN_THREAD();
  browser_ = browser;
  delegate_->OnBrowserCreated(browser);
}

void BrowserWindow::OnBrowserClosing(CefRefPtr<CefBrowser>) {
  DCHECK_ON_MAIN_THREAD();
  // Only sets the state that IsClosing reads; the browser is still held until OnBrowserClosed.
  is_closing_ = true;
}

void BrowserWindow::OnBrowserClosed(CefRefPtr<CefBrowser> browser) {
  DCHECK_ON_MAIN_THREAD();
  // A popup or the developer tools of the same handler closing is not ours.
  if (!browser_ || !browser || browser->GetIdentifier() != browser_->GetIdentifier()) return;
  browser_ = nullptr;
  if (client_handler_) {
    client_handler_->DetachDelegate();
    client_handler_ = nullptr;
  }
  // The delegate may delete this object: nothing may follow.
  delegate_->OnBrowserWindowDestroyed();
}

void BrowserWindow::OnSetAddress(const std::string& url) {
  DCHECK_ON_MAIN_THREAD();
  delegate_->OnSetAddress(url);
}

void BrowserWindow::OnSetTitle(const std::string& title) {
  DCHECK_ON_MAIN_THREAD();
  delegate_->OnSetTitle(title);
}

void BrowserWindow::OnSetFullscreen(bool fullscreen) {
  DCHECK_ON_MAIN_THREAD();
  delegate_->OnSetFullscreen(fullscreen);
}

void BrowserWindow::OnSetWinSize(int width, int height) {
  DCHECK_ON_MAIN_THREAD();
  delegate_->OnSetWinSize(width, height);
}

void BrowserWindow::OnSetLoadingState(bool is_loading, bool can_go_back, bool can_go_forward) {
  DCHECK_ON_MAIN_THREAD();
  delegate_->OnSetLoadingState(is_loading, can_go_back, can_go_forward);
}

void BrowserWindow::OnSetDraggableRegions(const std::vector<CefDraggableRegion>& regions) {
  DCHECK_ON_MAIN_THREAD();
  delegate_->OnSetDraggableRegions(regions);
}

void BrowserWindow::OnNewTab(const std::string& url) {
  DCHECK_ON_MAIN_THREAD();
  delegate_->OnNewTab(url);
}
