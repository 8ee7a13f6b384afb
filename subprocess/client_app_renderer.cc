/*
 * Implements the renderer process's render-process and load callbacks. Each callback first checks
 * that it runs on the renderer thread. It then does one of three things: forwards to the
 * RendererCore member (thread creation, WebKit start, context creation and release, process
 * messages), writes a debug line, or answers a request, cookie-write or window-open question from
 * the frame. Load events go to RendererReport with the frame's URL, or with the failed URL on
 * error. OnWebKitInitialized sets the file URL filter before the core's own setup runs.
 */
#include "subprocess/client_app_renderer.h"

#include <cstdint>

#include "common/util/debug_log.h"
#include "common/util/frame_trust.h"
#include "include/wrapper/cef_helpers.h"
#include "libcef/engine/common/file_url_filter.h"
#include "subprocess/renderer_report.h"

namespace client {
namespace {

// The pointer is cut to unsigned for the %x format of the debug lines; where pointers are wider
// than unsigned, only the low bits are printed.
unsigned Address(const void* object) {
  return static_cast<unsigned>(reinterpret_cast<uintptr_t>(object));
}

// A null frame gives empty text, which the trust check and the load reports then receive.
std::string FrameUrl(const CefRefPtr<CefFrame>& frame) {
  return frame ? frame->GetURL().ToString() : std::string();
}

}  // namespace

void ClientAppRenderer::OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) {
  CEF_REQUIRE_RENDERER_THREAD();
  core_.OnRenderThreadCreated(extra_info);
}

void ClientAppRenderer::OnWebKitInitialized() {
  CEF_REQUIRE_RENDERER_THREAD();
  // The client's own pages are the render folder's files: they read the
  // files beside them, and no page loads or reads any other local file.
  cef_engine::SetFileUrlFilter(&IsFileInRenderFolder);
  core_.OnWebKitInitialized();
}

void ClientAppRenderer::OnBrowserCreated(CefRefPtr<CefBrowser> browser) {
  CEF_REQUIRE_RENDERER_THREAD();
  DebugLog("OnBrowserCreated browser=%x", Address(browser.get()));
}

void ClientAppRenderer::OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) {
  CEF_REQUIRE_RENDERER_THREAD();
  DebugLog("OnBrowserDestroyed browser=%x", Address(browser.get()));
}

void ClientAppRenderer::OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                         CefRefPtr<CefV8Context> context) {
  CEF_REQUIRE_RENDERER_THREAD();
  core_.OnContextCreated(browser, frame, context);
}

void ClientAppRenderer::OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          CefRefPtr<CefV8Context> context) {
  CEF_REQUIRE_RENDERER_THREAD();
  core_.OnContextReleased(browser, frame, context);
}

void ClientAppRenderer::OnUncaughtException(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                            CefRefPtr<CefV8Context>,
                                            CefRefPtr<CefV8Exception> exception,
                                            CefRefPtr<CefV8StackTrace>) {
  CEF_REQUIRE_RENDERER_THREAD();
  // A null exception logs an empty message instead of being dereferenced.
  const std::string message = exception ? exception->GetMessage().ToString() : std::string();
  DebugLog("OnUncaughtException %s", message.c_str());
}

bool ClientAppRenderer::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                                 CefProcessId source_process,
                                                 CefRefPtr<CefProcessMessage> message) {
  CEF_REQUIRE_RENDERER_THREAD();
  return core_.OnProcessMessageReceived(browser, source_process, message);
}

bool ClientAppRenderer::ShouldInterceptRequest(CefRefPtr<CefBrowser>,
                                               const CefString& requester_url) {
  // The only method here without the renderer-thread check; the answer depends on the requester
  // URL alone.
  return IsTrustedFrameUrl(requester_url.ToString());
}

bool ClientAppRenderer::ShouldReportCookieWrites(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame) {
  CEF_REQUIRE_RENDERER_THREAD();
  return IsTrustedFrameUrl(FrameUrl(frame));
}

bool ClientAppRenderer::ShouldReportWindowOpens(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame) {
  CEF_REQUIRE_RENDERER_THREAD();
  // Decided on the frame object itself rather than on its URL text, unlike the two checks above.
  return IsSchoolFrame(frame);
}

void ClientAppRenderer::OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                                    TransitionType) {
  CEF_REQUIRE_RENDERER_THREAD();
  RendererReport("bridge_OnLoadStart", FrameUrl(frame));
}

void ClientAppRenderer::OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int) {
  CEF_REQUIRE_RENDERER_THREAD();
  RendererReport("bridge_OnLoadEnd", FrameUrl(frame));
}

void ClientAppRenderer::OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, ErrorCode,
                                    const CefString&, const CefString& failedUrl) {
  CEF_REQUIRE_RENDERER_THREAD();
  // The failed URL is reported, not the frame's URL; the frame, error code and error text are
  // unused.
  RendererReport("bridge_OnLoadError", failedUrl.ToString());
}

}  // namespace client
