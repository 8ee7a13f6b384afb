#ifndef COMMON_WINDOW_BROWSER_WINDOW_H_
#define COMMON_WINDOW_BROWSER_WINDOW_H_

#include <string>
#include <vector>

#include "common/browser/simple_handler.h"
#include "include/cef_browser.h"
#include "include/cef_request_context.h"
#include "include/internal/cef_types_geometry.h"
#include "include/internal/cef_types_settings.h"
#include "include/internal/cef_window_info.h"
#include "platform/app_window.h"

// Owns one browser and its client handler inside a window: the handler
// reports to it and it reports to its own delegate, the window. All calls on
// the main thread.
class BrowserWindow : public SimpleHandler::Delegate {
 public:
  // What the browser window reports to the window around it.
  class Delegate {
   public:
    virtual void OnBrowserCreated(CefRefPtr<CefBrowser> browser) = 0;
    // The browser is gone; the delegate may delete the browser window now.
    virtual void OnBrowserWindowDestroyed() = 0;
    virtual void OnSetAddress(const std::string& url) = 0;
    virtual void OnSetTitle(const std::string& title) = 0;
    virtual void OnSetFullscreen(bool fullscreen) = 0;
    virtual void OnSetWinSize(int width, int height) = 0;
    virtual void OnSetLoadingState(bool is_loading, bool can_go_back, bool can_go_forward) = 0;
    virtual void OnSetDraggableRegions(const std::vector<CefDraggableRegion>& regions) = 0;
    virtual void OnNewTab(const std::string& url) = 0;

   protected:
    virtual ~Delegate() = default;
  };

  // Starts making the browser (it exists once OnBrowserCreated has run) in
  // `parent` at `rect`.
  virtual void CreateBrowser(platform::WidgetHandle parent, const CefRect& rect,
                             const CefBrowserSettings& settings,
                             CefRefPtr<CefRequestContext> request_context) = 0;
  // The settings for a popup browser that this browser window would host.
  virtual void GetPopupConfig(platform::WidgetHandle temp_handle, CefWindowInfo& window_info,
                              CefRefPtr<CefClient>& client, CefBrowserSettings& settings) = 0;
  virtual void ShowPopup(platform::WidgetHandle parent, int x, int y, size_t width,
                         size_t height) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void SetBounds(int x, int y, size_t width, size_t height) = 0;
  virtual void SetFocus(bool focus) = 0;
  virtual void SetDeviceScaleFactor(float device_scale_factor);
  virtual float GetDeviceScaleFactor() const;
  virtual platform::WidgetHandle GetWindowHandle() const = 0;

  CefRefPtr<CefBrowser> GetBrowser() const { return browser_; }
  bool IsClosing() const { return is_closing_; }

  ~BrowserWindow() override;

 protected:
  explicit BrowserWindow(Delegate* delegate);

  // SimpleHandler::Delegate
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser) override;
  void OnBrowserClosing(CefRefPtr<CefBrowser> browser) override;
  void OnBrowserClosed(CefRefPtr<CefBrowser> browser) override;
  void OnSetAddress(const std::string& url) override;
  void OnSetTitle(const std::string& title) override;
  void OnSetFullscreen(bool fullscreen) override;
  void OnSetWinSize(int width, int height) override;
  void OnSetLoadingState(bool is_loading, bool can_go_back, bool can_go_forward) override;
  void OnSetDraggableRegions(const std::vector<CefDraggableRegion>& regions) override;
  void OnNewTab(const std::string& url) override;

  Delegate* delegate_;
  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<SimpleHandler> client_handler_;
  bool is_closing_ = false;

 private:
  BrowserWindow(const BrowserWindow&) = delete;
  BrowserWindow& operator=(const BrowserWindow&) = delete;
};

#endif  // COMMON_WINDOW_BROWSER_WINDOW_H_
