#ifndef CEF_INCLUDE_CEF_BROWSER_H_
#define CEF_INCLUDE_CEF_BROWSER_H_

#include <vector>

#include "include/cef_base.h"
#include "include/cef_frame.h"
#include "include/cef_process_message.h"
#include "include/internal/cef_types.h"
#include "include/internal/cef_types_wrappers.h"

class CefBrowserHost;
class CefClient;
class CefRequestContext;

// A browser: one page with its frames and history. Available in both
// processes; the host only in the browser process.
class CefBrowser : public virtual CefBaseRefCounted {
 public:
  // Null in the renderer process.
  virtual CefRefPtr<CefBrowserHost> GetHost() = 0;
  // The same number in both processes for one browser.
  virtual int GetIdentifier() = 0;
  virtual bool IsSame(CefRefPtr<CefBrowser> that) = 0;

  virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
  virtual CefRefPtr<CefFrame> GetFocusedFrame() = 0;
  // Null when no frame has that name.
  virtual CefRefPtr<CefFrame> GetFrame(const CefString& name) = 0;
  virtual void GetFrameNames(std::vector<CefString>& names) = 0;
  // True for a browser the engine opened for a page's request (a popup).
  // In a renderer, a browser counts as a popup until the browser process has
  // said that it is not.
  virtual bool IsPopup() = 0;
  virtual bool HasDocument() = 0;

  virtual void Reload() = 0;
  virtual void ReloadIgnoreCache() = 0;
  virtual void StopLoad() = 0;
  virtual bool CanGoBack() = 0;
  virtual void GoBack() = 0;
  virtual bool CanGoForward() = 0;
  virtual void GoForward() = 0;
  virtual bool IsLoading() = 0;

  // Sends `message` to the browser process (from a renderer) or to the
  // renderer process of this browser (from the browser process); callable
  // from any thread. False when it cannot be delivered. The message must not
  // be changed after sending.
  virtual bool SendProcessMessage(CefProcessId target_process,
                                  CefRefPtr<CefProcessMessage> message) = 0;
};

// The browser-process side of a browser: its window, focus, zoom and tools.
class CefBrowserHost : public virtual CefBaseRefCounted {
 public:
  // Creates a browser asynchronously at `url`; the client learns of it
  // through its life-span handler. False when it could not be started.
  static bool CreateBrowser(const CefWindowInfo& window_info, CefRefPtr<CefClient> client,
                            const CefString& url, const CefBrowserSettings& settings,
                            CefRefPtr<CefRequestContext> request_context);

  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  // Asks the page (unless `force_close`) and then closes the browser.
  virtual void CloseBrowser(bool force_close) = 0;
  // True when the browser may close now (and closing has begun).
  virtual bool TryCloseBrowser() = 0;
  virtual void SetFocus(bool focus) = 0;
  virtual CefWindowHandle GetWindowHandle() = 0;

  // 0 is 100 %; each step of 1 is a factor of 1.2.
  virtual double GetZoomLevel() = 0;
  virtual void SetZoomLevel(double zoom_level) = 0;

  // Opens the developer tools in a window of their own (or brings them to the
  // front), inspecting the element at `inspect_element_at` when it is not
  // (0, 0).
  virtual void ShowDevTools(const CefWindowInfo& window_info, CefRefPtr<CefClient> client,
                            const CefBrowserSettings& settings,
                            const CefPoint& inspect_element_at) = 0;
  virtual void CloseDevTools() = 0;
  virtual bool HasDevTools() = 0;

  virtual void WasHidden(bool hidden) = 0;
  virtual void NotifyMoveOrResizeStarted() = 0;
  virtual void WasResized() = 0;
};

#endif  // CEF_INCLUDE_CEF_BROWSER_H_
