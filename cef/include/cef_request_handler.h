#ifndef CEF_INCLUDE_CEF_REQUEST_HANDLER_H_
#define CEF_INCLUDE_CEF_REQUEST_HANDLER_H_

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/cef_request.h"
#include "include/cef_resource_handler.h"
#include "include/internal/cef_types_browser.h"

// Navigation, requests and renderer life of a browser. UI thread.
class CefRequestHandler : public virtual CefBaseRefCounted {
 public:
  typedef cef_termination_status_t TerminationStatus;

  // Before a frame navigates; true cancels the navigation.
  virtual bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                              CefRefPtr<CefRequest> request, bool is_redirect) {
    (void)browser;
    (void)frame;
    (void)request;
    (void)is_redirect;
    return false;
  }
  // A request that matched an interception pattern (see
  // CefRegisterInterceptPattern); answer a handler to serve it, or none to
  // let the layer fetch it from the network unchanged.
  virtual CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser,
                                                           CefRefPtr<CefFrame> frame,
                                                           CefRefPtr<CefRequest> request) {
    (void)browser;
    (void)frame;
    (void)request;
    return nullptr;
  }
  // The renderer process of this browser ended; the page is gone until the
  // browser navigates or reloads.
  virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, TerminationStatus status) {
    (void)browser;
    (void)status;
  }
};

// Requests whose whole URL matches `url_pattern` (an ECMAScript regular
// expression), that carry no body (GET, HEAD), and that the renderer's
// ShouldInterceptRequest takes, are sent by the renderer to the browser,
// where the request handler's GetResourceHandler may answer them; no other
// request is offered to GetResourceHandler, because the engine loads them
// without asking the browser process. Call before CefInitialize.
void CefRegisterInterceptPattern(const CefString& url_pattern);

// Whether the whole `url` matches `url_pattern`, decided as the layer
// decides it for the patterns given to CefRegisterInterceptPattern (a
// pattern that does not compile matches nothing). Any thread.
bool CefUrlMatchesPattern(const CefString& url_pattern, const CefString& url);

#endif  // CEF_INCLUDE_CEF_REQUEST_HANDLER_H_
