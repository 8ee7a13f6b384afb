#ifndef CEF_INCLUDE_CEF_LOAD_HANDLER_H_
#define CEF_INCLUDE_CEF_LOAD_HANDLER_H_

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/internal/cef_types_browser.h"
#include "include/internal/cef_types_net.h"

// Load progress of a browser's frames. In the browser process the calls come
// on the UI thread; in the renderer on its main thread.
class CefLoadHandler : public virtual CefBaseRefCounted {
 public:
  typedef cef_errorcode_t ErrorCode;
  typedef cef_transition_type_t TransitionType;

  virtual void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                                    bool canGoForward) {
    (void)browser;
    (void)isLoading;
    (void)canGoBack;
    (void)canGoForward;
  }
  // The frame's new document has been committed.
  virtual void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           TransitionType transition_type) {
    (void)browser;
    (void)frame;
    (void)transition_type;
  }
  // The frame's document has loaded; `httpStatusCode` is 0 when unknown.
  virtual void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         int httpStatusCode) {
    (void)browser;
    (void)frame;
    (void)httpStatusCode;
  }
  // A navigation failed or was cancelled.
  virtual void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           ErrorCode errorCode, const CefString& errorText,
                           const CefString& failedUrl) {
    (void)browser;
    (void)frame;
    (void)errorCode;
    (void)errorText;
    (void)failedUrl;
  }
};

#endif  // CEF_INCLUDE_CEF_LOAD_HANDLER_H_
