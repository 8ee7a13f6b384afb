#ifndef CEF_INCLUDE_CEF_LIFE_SPAN_HANDLER_H_
#define CEF_INCLUDE_CEF_LIFE_SPAN_HANDLER_H_

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/internal/cef_types_browser.h"
#include "include/internal/cef_types_settings.h"
#include "include/internal/cef_window_info.h"

class CefClient;

// Features a script asked for in window.open; only what the engine reports.
struct CefPopupFeatures {
  int x = 0;
  bool xSet = false;
  int y = 0;
  bool ySet = false;
  int width = 0;
  bool widthSet = false;
  int height = 0;
  bool heightSet = false;
};

// Creation and closing of browsers. UI thread.
class CefLifeSpanHandler : public virtual CefBaseRefCounted {
 public:
  typedef cef_window_open_disposition_t WindowOpenDisposition;

  // A page asks for a new browser. Answer true to cancel it; otherwise the
  // popup opens with `windowInfo`, `client` and `settings` as changed here.
  // `frame` names the document that asked as far as the engine does: its URL
  // is the referrer the engine wrote for that document (its URL or origin);
  // where it wrote none, the URL of a document whose window.open the layer
  // reports (CefRenderProcessHandler::ShouldReportWindowOpens) when it asked
  // for exactly this URL just before; else empty. `user_gesture` says
  // whether the user's own input led to the request.
  virtual bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             const CefString& target_url, const CefString& target_frame_name,
                             WindowOpenDisposition target_disposition, bool user_gesture,
                             const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                             CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                             bool* no_javascript_access) {
    (void)browser;
    (void)frame;
    (void)target_url;
    (void)target_frame_name;
    (void)target_disposition;
    (void)user_gesture;
    (void)popupFeatures;
    (void)windowInfo;
    (void)client;
    (void)settings;
    (void)no_javascript_access;
    return false;
  }
  virtual void OnAfterCreated(CefRefPtr<CefBrowser> browser) { (void)browser; }
  // A close was asked for (by CloseBrowser without force or by the page).
  // Answer false to let the browser close now; true to keep it.
  virtual bool DoClose(CefRefPtr<CefBrowser> browser) {
    (void)browser;
    return false;
  }
  // Last call for a browser; its view is gone after this returns.
  virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser) { (void)browser; }
};

#endif  // CEF_INCLUDE_CEF_LIFE_SPAN_HANDLER_H_
