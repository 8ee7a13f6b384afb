#ifndef WIN_WINDOW_BROWSER_WINDOW_STD_WIN_H_
#define WIN_WINDOW_BROWSER_WINDOW_STD_WIN_H_

#include <string>

#include "common/window/browser_window.h"

// A browser shown as a child view of the main window, with a client handler
// of its own.
class BrowserWindowStdWin : public BrowserWindow {
 public:
  BrowserWindowStdWin(Delegate* delegate, const std::string& startup_url);

  void CreateBrowser(platform::WidgetHandle parent, const CefRect& rect,
                     const CefBrowserSettings& settings,
                     CefRefPtr<CefRequestContext> request_context) override;
  void GetPopupConfig(platform::WidgetHandle temp_handle, CefWindowInfo& window_info,
                      CefRefPtr<CefClient>& client, CefBrowserSettings& settings) override;
  void ShowPopup(platform::WidgetHandle parent, int x, int y, size_t width, size_t height) override;
  void Show() override;
  void Hide() override;
  void SetBounds(int x, int y, size_t width, size_t height) override;
  void SetFocus(bool focus) override;
  platform::WidgetHandle GetWindowHandle() const override;

 protected:
  // The view is placed at the creation rectangle once it exists.
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser) override;

 private:
  const std::string startup_url_;
  CefRect creation_rect_;
};

#endif  // WIN_WINDOW_BROWSER_WINDOW_STD_WIN_H_
