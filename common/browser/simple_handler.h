#ifndef COMMON_BROWSER_SIMPLE_HANDLER_H_
#define COMMON_BROWSER_SIMPLE_HANDLER_H_

#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "include/cef_client.h"
#include "include/cef_context_menu_handler.h"
#include "include/cef_cookie.h"
#include "include/cef_display_handler.h"
#include "include/cef_keyboard_handler.h"
#include "include/cef_life_span_handler.h"
#include "include/cef_load_handler.h"
#include "include/cef_request_handler.h"

// A draggable part of a page, reported by the engine (defined with the
// engine's types; the handler only passes lists of them on).
struct CefDraggableRegion;

// The client of every browser of the main window: its popups, developer
// tools and replacement browsers all use a SimpleHandler. It keeps the list
// of its browsers, tells its window about them, decides which popups open,
// reports load errors to the page, filters keys and context menus, recovers
// from renderer crashes and routes the renderer's process messages to their
// handlers. Every engine callback arrives on the UI thread.
class SimpleHandler : public CefClient,
                      public CefDisplayHandler,
                      public CefLifeSpanHandler,
                      public CefKeyboardHandler,
                      public CefContextMenuHandler,
                      public CefLoadHandler,
                      public CefSetCookieCallback,
                      public CefRequestHandler {
 public:
  // What the handler reports to the window that created it. Called on the
  // UI thread. The handler calls only OnBrowserCreated, OnBrowserClosed,
  // OnSetFullscreen and OnNewTab; the rest are for windows that want them.
  class Delegate {
   public:
    // The first browser of this handler exists.
    virtual void OnBrowserCreated(CefRefPtr<CefBrowser> browser) = 0;
    virtual void OnBrowserClosing(CefRefPtr<CefBrowser> browser) = 0;
    // Any browser of this handler (also a popup or the developer tools) is
    // gone; the window ignores browsers that are not its own.
    virtual void OnBrowserClosed(CefRefPtr<CefBrowser> browser) = 0;
    virtual void OnSetAddress(const std::string& url) = 0;
    virtual void OnSetTitle(const std::string& title) = 0;
    virtual void OnSetFullscreen(bool fullscreen) = 0;
    virtual void OnSetWinSize(int width, int height) = 0;
    virtual void OnSetLoadingState(bool is_loading, bool can_go_back, bool can_go_forward) = 0;
    virtual void OnSetDraggableRegions(const std::vector<CefDraggableRegion>& regions) = 0;
    // Replace the window's browser by a new one (with a new handler) at `url`.
    virtual void OnNewTab(const std::string& url) = 0;

   protected:
    virtual ~Delegate() = default;
  };

  // The context-menu entry that opens the developer tools (debug mode).
  static constexpr int kDevToolsCommandId = 220;

  explicit SimpleHandler(Delegate* delegate);
  ~SimpleHandler() override;

  // Stops all calls into the delegate. Any thread: from another thread the
  // detach is posted to the UI thread.
  void DetachDelegate();
  // Tells the delegate about `browser`; posted to the UI thread when called
  // from another one.
  void NotifyBrowserCreated(CefRefPtr<CefBrowser> browser);

  // Sends `message` through the first browser of the list whose identifier
  // is `browser_id`; false (nothing sent) when none is.
  bool SendProcessMessageToBrowser(int browser_id, CefProcessId target_process,
                                   CefRefPtr<CefProcessMessage> message);
  // Sends `message` through the first browser of the list, when there is
  // one. Answers true in every case.
  bool SendProcessMessageToFirstBrowser(CefProcessId target_process,
                                        CefRefPtr<CefProcessMessage> message);

  // Opens the developer tools of `browser` (or brings them forward),
  // inspecting the element at `inspect_element_at`. Posted to the UI thread
  // when called from another one.
  void ShowDevTools(CefRefPtr<CefBrowser> browser, const CefPoint& inspect_element_at);

  // The page the web application last reported ("msg_on_page_change");
  // empty at first. Any thread.
  std::string GetPageName() const;
  // Stores `name` and answers the previous one. Any thread.
  std::string SwapPageName(const std::string& name);

  // A plug-in of `browser` crashed: reload its page (at most 30 times in the
  // life of the process) and report it. The engine here runs no plug-ins,
  // so only a port with plug-ins calls this.
  void OnPluginCrashed(CefRefPtr<CefBrowser> browser, const CefString& plugin_path);

  // CefClient
  CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

  // CefDisplayHandler
  void OnFullscreenModeChange(CefRefPtr<CefBrowser> browser, bool fullscreen) override;

  // CefLifeSpanHandler
  bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                     const CefString& target_url, const CefString& target_frame_name,
                     WindowOpenDisposition target_disposition, bool user_gesture,
                     const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                     CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                     bool* no_javascript_access) override;
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

  // CefKeyboardHandler
  bool OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event,
                     CefEventHandle os_event, bool* is_keyboard_shortcut) override;

  // CefContextMenuHandler
  void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefContextMenuParams> params,
                           CefRefPtr<CefMenuModel> model) override;
  bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefContextMenuParams> params, int command_id,
                            EventFlags event_flags) override;

  // CefLoadHandler
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                 int httpStatusCode) override;
  void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                   const CefString& errorText, const CefString& failedUrl) override;

  // CefSetCookieCallback: the cookie writes report here; nothing to do.
  void OnComplete(bool success) override;

  // CefRequestHandler
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser,
                                                   CefRefPtr<CefFrame> frame,
                                                   CefRefPtr<CefRequest> request) override;
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, TerminationStatus status) override;

  // Back to no plug-in crash reloads and no renderer terminations (tests).
  static void ResetProcessCountersForTesting();

  // Where a window lies on the desktop; tests, whose windows are not real,
  // put their own in. Returns the reader it replaced.
  using WindowRectReader = CefRect (*)(CefWindowHandle);
  static WindowRectReader SetWindowRectReaderForTesting(WindowRectReader reader);

  // The delegate, or null after DetachDelegate. UI thread.
  Delegate* delegate() const { return delegate_; }
  // The first browser of the list, or null. UI thread.
  CefRefPtr<CefBrowser> GetFirstBrowser() const;

 private:
  Delegate* delegate_;
  std::list<CefRefPtr<CefBrowser>> browser_list_;

  mutable std::mutex page_name_lock_;
  std::string page_name_;

  IMPLEMENT_REFCOUNTING(SimpleHandler);
};

#endif  // COMMON_BROWSER_SIMPLE_HANDLER_H_
