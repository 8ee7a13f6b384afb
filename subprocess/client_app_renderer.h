#ifndef SUBPROCESS_CLIENT_APP_RENDERER_H_
#define SUBPROCESS_CLIENT_APP_RENDERER_H_

#include "include/cef_load_handler.h"
#include "include/cef_render_process_handler.h"
#include "subprocess/client_app.h"
#include "subprocess/renderer_core.h"

namespace client {

// The renderer process's application: its render-process and load handler.
// Exactly one exists per renderer process; every call arrives on the
// renderer's main thread.
class ClientAppRenderer : public ClientApp, public CefRenderProcessHandler, public CefLoadHandler {
 public:
  ClientAppRenderer() = default;

  // CefApp.
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  // CefRenderProcessHandler.
  void OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) override;
  void OnWebKitInitialized() override;
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser) override;
  void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) override;
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;
  void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override;
  // Only a debug line with the exception's message.
  void OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Exception> exception,
                           CefRefPtr<CefV8StackTrace> stackTrace) override;
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;
  // Only the school's own documents' requests are watched for a class start;
  // a stranger's go out as a browser sends them.
  bool ShouldInterceptRequest(CefRefPtr<CefBrowser> browser,
                              const CefString& requester_url) override;
  // The school's own documents' cookie writes are told to the browser, which
  // keeps the login's session cookies.
  bool ShouldReportCookieWrites(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override;
  // The school's own documents' window.open calls are told to the browser,
  // which lets them open windows without the user's gesture even when the
  // engine names no asker for them (a render-folder page, a page that sends
  // no referrer). A sandboxed document of the school's address is not one.
  bool ShouldReportWindowOpens(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override;

  // CefLoadHandler: each load event of every frame is reported.
  void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                   TransitionType transition_type) override;
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                 int httpStatusCode) override;
  void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                   const CefString& errorText, const CefString& failedUrl) override;

  const RendererCore& core() const { return core_; }

 private:
  RendererCore core_;
  IMPLEMENT_REFCOUNTING(ClientAppRenderer);
};

}  // namespace client

#endif  // SUBPROCESS_CLIENT_APP_RENDERER_H_
