#ifndef CEF_LIBCEF_ENGINE_BROWSER_BROWSER_IMPL_H_
#define CEF_LIBCEF_ENGINE_BROWSER_BROWSER_IMPL_H_

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/cef_frame.h"

namespace cef_engine {

// One browser: a WebKitWebView, the client that handles its events, and the
// browser, host and main-frame faces the program sees. Lives from creation
// until OnBeforeClose has run; everything but SendProcessMessage is used on
// the UI thread.
class BrowserImpl : public CefBrowser, public CefBrowserHost {
 public:
  // Makes the view and puts it into `window_info`'s parent (or a top-level
  // window of its own for a popup). `related` is the opener's view for
  // popups, which must share its web process.
  static CefRefPtr<BrowserImpl> Create(const CefWindowInfo& window_info,
                                       CefRefPtr<CefClient> client,
                                       const CefBrowserSettings& settings, WebKitWebView* related,
                                       bool is_popup);

  WebKitWebView* view() const { return view_; }
  CefRefPtr<CefClient> client() const { return client_; }
  bool closed() const { return closed_; }
  bool devtools_watched() const { return devtools_watched_; }

  // Shows the view (and its popup window) and tells the life-span handler.
  void Show();
  void Load(const std::string& url);
  // The close sequence: DoClose (unless forced), then the view goes and
  // OnBeforeClose runs once.
  void RequestClose(bool force);
  // The page or the engine asked the view to close (its "close" signal).
  void OnCloseRequested();
  // Run when the view's widget is destroyed from outside (its window went).
  void OnViewDestroyed();
  void OnDevToolsClosed() { devtools_open_ = false; }
  // The end of a close: tells the life-span handler (once) and destroys the
  // view (with its popup window), once.
  void CompleteClose();

  // CefBrowser
  CefRefPtr<CefBrowserHost> GetHost() override;
  bool CanGoBack() override;
  void GoBack() override;
  bool CanGoForward() override;
  void GoForward() override;
  bool IsLoading() override;
  void Reload() override;
  void ReloadIgnoreCache() override;
  void StopLoad() override;
  int GetIdentifier() override;
  bool IsSame(CefRefPtr<CefBrowser> that) override;
  bool IsPopup() override;
  bool HasDocument() override;
  CefRefPtr<CefFrame> GetMainFrame() override;
  CefRefPtr<CefFrame> GetFocusedFrame() override { return GetMainFrame(); }
  // The browser process knows only the main frame, whose name is empty.
  CefRefPtr<CefFrame> GetFrame(const CefString& name) override {
    return name.empty() ? GetMainFrame() : nullptr;
  }
  void GetFrameNames(std::vector<CefString>& names) override { names.assign(1, CefString()); }
  bool SendProcessMessage(CefProcessId target_process,
                          CefRefPtr<CefProcessMessage> message) override;

  // CefBrowserHost
  CefRefPtr<CefBrowser> GetBrowser() override;
  void CloseBrowser(bool force_close) override;
  bool TryCloseBrowser() override;
  void SetFocus(bool focus) override;
  // The view's GtkWidget*.
  CefWindowHandle GetWindowHandle() override;
  double GetZoomLevel() override;
  void SetZoomLevel(double zoomLevel) override;
  void ShowDevTools(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                    const CefBrowserSettings& settings,
                    const CefPoint& inspect_element_at) override;
  void CloseDevTools() override;
  bool HasDevTools() override;
  void WasHidden(bool hidden) override;
  // Nothing to do: the engine's own popups follow their window.
  void NotifyMoveOrResizeStarted() override {}
  void WasResized() override;

 private:
  BrowserImpl(WebKitWebView* view, CefRefPtr<CefClient> client, bool is_popup);
  ~BrowserImpl() override;

  void Place(const CefWindowInfo& window_info);
  // The close the page granted goes on (DoClose, then FinishClose).
  void GrantClose();
  void FinishClose();
  void DestroyView();

  WebKitWebView* view_;
  // The popup's own top-level window, or null.
  GtkWidget* popup_window_ = nullptr;
  CefRefPtr<CefClient> client_;
  const int id_;
  const bool is_popup_;
  bool close_granted_ = false;
  bool closed_ = false;
  bool before_close_told_ = false;
  bool view_destroyed_ = false;
  bool devtools_open_ = false;
  bool devtools_watched_ = false;

  IMPLEMENT_REFCOUNTING(BrowserImpl);
};

// Runs `work` on the UI thread: at once when already there, else posted.
void RunOnUiThread(std::function<void()> work);

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_BROWSER_BROWSER_IMPL_H_
