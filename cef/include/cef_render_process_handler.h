#ifndef CEF_INCLUDE_CEF_RENDER_PROCESS_HANDLER_H_
#define CEF_INCLUDE_CEF_RENDER_PROCESS_HANDLER_H_

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/cef_load_handler.h"
#include "include/cef_process_message.h"
#include "include/cef_v8.h"
#include "include/cef_values.h"

// Renderer-process events of the application. Every call arrives on the
// renderer's main thread.
class CefRenderProcessHandler : public virtual CefBaseRefCounted {
 public:
  // Once, with the list the browser's OnRenderProcessThreadCreated filled.
  virtual void OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) { (void)extra_info; }
  // Once, after OnRenderThreadCreated, before any page exists.
  virtual void OnWebKitInitialized() {}
  virtual void OnBrowserCreated(CefRefPtr<CefBrowser> browser) { (void)browser; }
  virtual void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) { (void)browser; }
  // Load events of this renderer's frames.
  virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
  // A frame's script context was made, before the page's own scripts run.
  virtual void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefV8Context> context) {
    (void)browser;
    (void)frame;
    (void)context;
  }
  // A context is going away (its frame navigated, was removed, or its page
  // closed). After this call the context and its values are invalid.
  virtual void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                 CefRefPtr<CefV8Context> context) {
    (void)browser;
    (void)frame;
    (void)context;
  }
  // A script of the frame threw and nothing caught it.
  virtual void OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefV8Context> context,
                                   CefRefPtr<CefV8Exception> exception,
                                   CefRefPtr<CefV8StackTrace> stackTrace) {
    (void)browser;
    (void)frame;
    (void)context;
    (void)exception;
    (void)stackTrace;
  }
  // A request of one of the browser's pages matches an interception pattern
  // (see CefRegisterInterceptPattern) and was made by a document the engine
  // vouches for, shown by `requester_url`: "<origin>/" for a document of an
  // http or https origin, or the file: URL of the page for one of its file:
  // documents. True sends the request to the browser's GetResourceHandler;
  // false lets the engine load it as any other request. A request whose
  // maker cannot be established is never offered.
  virtual bool ShouldInterceptRequest(CefRefPtr<CefBrowser> browser,
                                      const CefString& requester_url) {
    (void)browser;
    (void)requester_url;
    return false;
  }
  // Whether the browser process is told each time a script of `frame`
  // writes a cookie (document.cookie), which the engine stops reporting once
  // it has started its network process again: the layer keeps the session
  // cookies of the program's own pages. Asked when the frame's context is
  // created, before OnContextCreated.
  virtual bool ShouldReportCookieWrites(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
    (void)browser;
    (void)frame;
    return false;
  }
  // Whether the browser process is told each time a script of `frame` calls
  // window.open, so that a request for a new browser that the engine names
  // no asker for (a document without a web referrer: a local page, or one
  // whose referrer policy sends none) is known as this document's
  // (CefLifeSpanHandler::OnBeforePopup names it). Only the program's own
  // documents: a document whose window.open is reported is named as the
  // asker of what it asks for. Asked when the frame's context is created,
  // before OnContextCreated, with the frame's security origin known.
  virtual bool ShouldReportWindowOpens(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
    (void)browser;
    (void)frame;
    return false;
  }
  // A message from the browser process; true means it was handled.
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                        CefRefPtr<CefProcessMessage> message) {
    (void)browser;
    (void)source_process;
    (void)message;
    return false;
  }
};

#endif  // CEF_INCLUDE_CEF_RENDER_PROCESS_HANDLER_H_
