/*
 * Implements the main window's browser client. Each engine callback defined here checks that it
 * runs on the UI thread, and the browser list and the process-wide crash counters are touched only
 * there; the entry points callable from other threads repost themselves to the UI thread, holding
 * a reference to the handler. Popups, load errors and renderer crashes end either in a process
 * message to the page's renderer or in a call to the delegate, which stays reachable until
 * DetachDelegate clears it. The page name is the one member behind a mutex, since GetPageName and
 * SwapPageName may be called from any thread.
 */
#include "common/browser/simple_handler.h"

#include <atomic>
#include <string>

#include "common/browser/browser_reports.h"
#include "common/browser/class_event_gate.h"
#include "common/browser/crash_recovery.h"
#include "common/browser/gossip_resource_handler.h"
#include "common/browser/program_hosts.h"
#include "common/util/cloud_config.h"
#include "common/util/config.h"
#include "common/util/debug_log.h"
#include "common/util/frame_trust.h"
#include "common/util/process_messages.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "platform/app_window.h"

namespace {

// Process-wide, touched on the UI thread only.
int g_plugin_crash_reloads = 0;
// Counts every renderer termination of the process; its value before the increment chooses the
// recovery.
int g_renderer_terminations = 0;

// Caps plug-in crash reloads over the life of the process; once reached, crashes are only
// reported.
constexpr int kMaxPluginCrashReloads = 30;
// Failed URLs are cut to this many bytes before being reported.
constexpr size_t kMaxReportedUrlBytes = 256;
constexpr int kKeyI = 73;
constexpr int kKeyF5 = 116;
constexpr int kSmallMenuItems = 5;
// Where the debug shortcut and the menu entry ask the developer tools to inspect.
const CefPoint kDevToolsInspectPoint(100, 100);

// The first `max_bytes` bytes of `text`, shortened further so that no
// UTF-8 character is cut in half.
std::string CutUtf8(const std::string& text, size_t max_bytes) {
  // The early return leaves size above max_bytes, so reading text[end] stays in range. Example: a
  // three-byte character at bytes 255 to 257 with max_bytes 256 puts a continuation byte at 256,
  // so end backs up to 255 and the first 255 bytes come back.
  if (text.size() <= max_bytes) return text;
  size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

bool ContainsHost(const std::string& url, const char* host) {
  // A null or empty host never matches; otherwise any occurrence anywhere in the URL, path and
  // query included, counts.
  return host && *host && url.find(host) != std::string::npos;
}

std::string MainFrameUrl(const CefRefPtr<CefBrowser>& browser) {
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  // An empty string when the browser has no main frame.
  return frame ? frame->GetURL().ToString() : std::string();
}

CefRect DesktopRectOf(CefWindowHandle window) {
  const platform::WindowRect r = platform::WidgetScreenRect(window);
  return CefRect(r.x, r.y, r.width, r.height);
}

// Atomic, so swapping it from a test thread and reading it on the UI thread do not race; it starts
// at the real desktop geometry.
std::atomic<SimpleHandler::WindowRectReader> g_window_rect_reader{&DesktopRectOf};

}  // namespace

SimpleHandler::SimpleHandler(Delegate* delegate) : delegate_(delegate) {}

SimpleHandler::~SimpleHandler() = default;

void SimpleHandler::DetachDelegate() {
  // The posted task holds a reference, so the handler lives until the detach runs; until then
  // callbacks may still reach the delegate.
  if (!CefCurrentlyOn(TID_UI)) {
    CefRefPtr<SimpleHandler> self(this);
    CefPostTask(TID_UI, [self] { self->DetachDelegate(); });
    return;
  }
  delegate_ = nullptr;
}

void SimpleHandler::NotifyBrowserCreated(CefRefPtr<CefBrowser> browser) {
  if (!CefCurrentlyOn(TID_UI)) {
    CefRefPtr<SimpleHandler> self(this);
    // The browser is captured too, keeping it alive for the posted call.
    CefPostTask(TID_UI, [self, browser] { self->NotifyBrowserCreated(browser); });
    return;
  }
  if (delegate_) delegate_->OnBrowserCreated(browser);
}

bool SimpleHandler::SendProcessMessageToBrowser(int browser_id, CefProcessId target_process,
                                                CefRefPtr<CefProcessMessage> message) {
  CEF_REQUIRE_UI_THREAD();
  // Linear search by identifier; a browser already erased in OnBeforeClose can no longer be a
  // target.
  for (const CefRefPtr<CefBrowser>& browser : browser_list_) {
    if (browser->GetIdentifier() == browser_id) {
      browser->SendProcessMessage(target_process, message);
      return true;
    }
  }
  return false;
}

bool SimpleHandler::SendProcessMessageToFirstBrowser(CefProcessId target_process,
                                                     CefRefPtr<CefProcessMessage> message) {
  CEF_REQUIRE_UI_THREAD();
  // With an empty list the message is dropped.
  if (!browser_list_.empty()) browser_list_.front()->SendProcessMessage(target_process, message);
  return true;
}

CefRefPtr<CefBrowser> SimpleHandler::GetFirstBrowser() const {
  CEF_REQUIRE_UI_THREAD();
  return browser_list_.empty() ? nullptr : browser_list_.front();
}

void SimpleHandler::ShowDevTools(CefRefPtr<CefBrowser> browser,
                                 const CefPoint& inspect_element_at) {
  if (!CefCurrentlyOn(TID_UI)) {
    CefRefPtr<SimpleHandler> self(this);
    CefPostTask(TID_UI, [self, browser, inspect_element_at] {
      self->ShowDevTools(browser, inspect_element_at);
    });
    return;
  }
  // A null browser, or one without a host, does nothing.
  CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
  if (!host) return;
  CefWindowInfo window_info;
  // Already open: the default description brings the open tools forward.
  if (!host->HasDevTools()) {
    // The tools open over the browser they inspect, at its place and size.
    window_info.SetAsPopup(host->GetWindowHandle(), "DevTools");
    // The reader is loaded on each call, so a reader installed by a test takes effect at once.
    window_info.bounds = g_window_rect_reader.load()(host->GetWindowHandle());
  }
  // The handler is also the tools' client, so their browser enters browser_list_ through
  // OnAfterCreated and leaves it in OnBeforeClose.
  host->ShowDevTools(window_info, this, CefBrowserSettings(), inspect_element_at);
}

std::string SimpleHandler::GetPageName() const {
  // Returns a copy taken under the lock, so a caller never sees a name half written by
  // SwapPageName.
  std::lock_guard<std::mutex> hold(page_name_lock_);
  return page_name_;
}

std::string SimpleHandler::SwapPageName(const std::string& name) {
  std::lock_guard<std::mutex> hold(page_name_lock_);
  std::string previous = page_name_;
  page_name_ = name;
  return previous;
}

void SimpleHandler::OnFullscreenModeChange(CefRefPtr<CefBrowser> /*browser*/, bool fullscreen) {
  CEF_REQUIRE_UI_THREAD();
  DebugLog("OnFullscreenModeChange %d", fullscreen ? 1 : 0);
  // Only the delegate is told; the handler keeps no fullscreen state of its own.
  if (delegate_) delegate_->OnSetFullscreen(fullscreen);
}

bool SimpleHandler::OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  const CefString& target_url,
                                  const CefString& /*target_frame_name*/,
                                  WindowOpenDisposition target_disposition, bool user_gesture,
                                  const CefPopupFeatures& /*popupFeatures*/,
                                  CefWindowInfo& /*windowInfo*/, CefRefPtr<CefClient>& client,
                                  CefBrowserSettings& /*settings*/,
                                  bool* /*no_javascript_access*/) {
  CEF_REQUIRE_UI_THREAD();
  // The user's own click opens what any page asks for, as in a browser.
  // Without one only the school's documents open anything: a stranger's
  // frame that could open and close windows at will could end the class's
  // media or cover the class. The asker is named by the referrer the engine
  // wrote, or for a window.open of the school's own documents by the layer;
  // a document that neither names counts as a stranger's, since any page can
  // send no referrer.
  if (!user_gesture) {
    const std::string requester = frame ? frame->GetURL().ToString() : std::string();
    if (!IsTrustedFrameUrl(requester)) {
      DebugLog("popup refused: asked for %s without a user gesture by %s",
               target_url.ToString().c_str(), requester.empty() ? "-" : requester.c_str());
      // Returning true cancels the popup, and nothing is sent to the page.
      return true;
    }
  }
  if (target_disposition == WOD_NEW_POPUP) {
    // Popup windows get this handler as their client, so they join browser_list_ and report their
    // closing to the same delegate.
    client = this;
    return false;
  }
  // Tabs and windows are the page's business: it gets the URL instead.
  browser->SendProcessMessage(PID_RENDERER, CreatePopUpUrlMessage(target_url.ToString()));
  // True cancels the engine's own window once the page has been handed the URL.
  return true;
}

void SimpleHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  CEF_REQUIRE_UI_THREAD();
  browser_list_.push_back(browser);
  // Only the first browser in the list is announced; popups and tools opened later are only
  // recorded. Once the list has emptied, the next browser counts as first again.
  if (browser_list_.size() == 1) NotifyBrowserCreated(browser);
}

void SimpleHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  CEF_REQUIRE_UI_THREAD();
  for (auto it = browser_list_.begin(); it != browser_list_.end(); ++it) {
    // Removes only the first matching entry, compared with IsSame rather than by pointer.
    if ((*it)->IsSame(browser)) {
      browser_list_.erase(it);
      break;
    }
  }
  // The delegate hears of every closing browser, whether or not it was in the list.
  if (delegate_) delegate_->OnBrowserClosed(browser);
}

bool SimpleHandler::OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event,
                                  CefEventHandle /*os_event*/, bool* /*is_keyboard_shortcut*/) {
  CEF_REQUIRE_UI_THREAD();
  // Outside debug mode no key is taken, and only raw key-down events are examined, so key-up and
  // character events always pass through.
  if (!Config::IsDebug() || event.type != KEYEVENT_RAWKEYDOWN) return false;
  const bool control_shift =
      (event.modifiers & EVENTFLAG_CONTROL_DOWN) && (event.modifiers & EVENTFLAG_SHIFT_DOWN);
  // Control and Shift must both be down; other modifiers are not checked, so they do not block the
  // shortcut.
  if (event.windows_key_code == kKeyI && control_shift) {
    ShowDevTools(browser, kDevToolsInspectPoint);
    return true;
  }
  // F5 reloads whatever modifiers are held.
  if (event.windows_key_code == kKeyF5) {
    browser->Reload();
    return true;
  }
  return false;
}

void SimpleHandler::OnBeforeContextMenu(CefRefPtr<CefBrowser> /*browser*/,
                                        CefRefPtr<CefFrame> /*frame*/,
                                        CefRefPtr<CefContextMenuParams> /*params*/,
                                        CefRefPtr<CefMenuModel> model) {
  CEF_REQUIRE_UI_THREAD();
  // Debug builds keep the engine's items and add the tools entry. Otherwise, menus of up to five
  // items are emptied, so no menu is shown, and larger ones are left as the engine built them.
  if (Config::IsDebug()) {
    model->AddItem(kDevToolsCommandId, "DevTools");
  } else if (model->GetCount() <= kSmallMenuItems) {
    model->Clear();
  }
}

bool SimpleHandler::OnContextMenuCommand(CefRefPtr<CefBrowser> browser,
                                         CefRefPtr<CefFrame> /*frame*/,
                                         CefRefPtr<CefContextMenuParams> /*params*/, int command_id,
                                         EventFlags /*event_flags*/) {
  CEF_REQUIRE_UI_THREAD();
  // Any other command is left to the engine's default handling.
  if (command_id != kDevToolsCommandId) return false;
  ShowDevTools(browser, kDevToolsInspectPoint);
  return true;
}

void SimpleHandler::OnLoadEnd(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> frame,
                              int /*httpStatusCode*/) {
  CEF_REQUIRE_UI_THREAD();
  DebugLog("onLoadEnd %s", frame ? frame->GetURL().ToString().c_str() : "");
}

void SimpleHandler::OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> /*frame*/,
                                ErrorCode errorCode, const CefString& /*errorText*/,
                                const CefString& failedUrl) {
  CEF_REQUIRE_UI_THREAD();
  const std::string failed = failedUrl.ToString();
  // Every error is reported before the checks below, aborted ones and those of the board hosts
  // included.
  ReportBrowserEvent("app_OnLoadError", CutUtf8(failed, kMaxReportedUrlBytes));
  if (errorCode == ERR_ABORTED) return;
  if (ContainsHost(failed, ClassroomBoardHost1()) || ContainsHost(failed, ClassroomBoardHost2())) {
    return;
  }
  // The error page is given the main frame's URL, not the failed one, so a failed subframe or
  // subresource also brings it up for the whole page.
  browser->SendProcessMessage(PID_RENDERER, CreateShowErrPageMessage(MainFrameUrl(browser)));
}

void SimpleHandler::OnComplete(bool /*success*/) { CEF_REQUIRE_UI_THREAD(); }

CefRefPtr<CefResourceHandler> SimpleHandler::GetResourceHandler(CefRefPtr<CefBrowser> /*browser*/,
                                                                CefRefPtr<CefFrame> /*frame*/,
                                                                CefRefPtr<CefRequest> request) {
  CEF_REQUIRE_UI_THREAD();
  // With no request, or with the cloud switch off, the engine loads the resource normally.
  if (!request || !CloudConfig::GetInstance().IsFlashToZmEnabled()) return nullptr;
  const std::string url = request->GetURL().ToString();
  // The page name is read under its lock, so a name swapped meanwhile by another thread applies
  // from the next request on.
  if (!ShouldInterceptClassEvents(true, request->GetResourceType(), GetPageName(),
                                  LearningServiceHost(), url)) {
    return nullptr;
  }
  // Each intercepted request gets the next request id and a pointer back to this handler.
  return new GossipResourceHandler(this, GossipResourceHandler::NextRequestId());
}

void SimpleHandler::OnPluginCrashed(CefRefPtr<CefBrowser> browser,
                                    const CefString& /*plugin_path*/) {
  CEF_REQUIRE_UI_THREAD();
  const std::string url = MainFrameUrl(browser);
  LogFormat("OnRenderProcessTerminated %s", url.c_str());
  // The counter is process-wide, so the cap counts crashes across all browsers and handlers; after
  // 30 reloads the crashed page is left as it is.
  if (g_plugin_crash_reloads < kMaxPluginCrashReloads) {
    ++g_plugin_crash_reloads;
    // Reloads the URL read before the crash was handled. Without a main frame nothing reloads, but
    // the count has already risen.
    if (CefRefPtr<CefFrame> frame = browser->GetMainFrame()) frame->LoadURL(url);
  }
  // Reported on every crash, also after the cap is reached.
  ReportBrowserEvent("app_plugin_crash", url);
}

void SimpleHandler::OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser,
                                              TerminationStatus /*status*/) {
  CEF_REQUIRE_UI_THREAD();
  const std::string url = MainFrameUrl(browser);
  // Post-increment: the first termination passes 0, the second 1, and so on.
  const int previous = g_renderer_terminations++;
  // OnNewTab replaces the window's browser and detaches this handler: the
  // delegate is not touched after it.
  switch (ChooseCrashRecovery(previous, Config::IsDebug())) {
    case CrashRecovery::kReopenSameUrl:
      if (delegate_) delegate_->OnNewTab(url);
      break;
    case CrashRecovery::kRecoveryRoute:
      if (delegate_) delegate_->OnNewTab(BuildRecoveryUrl(GetStartUrl(), url));
      break;
    case CrashRecovery::kNothing:
      break;
  }
  // Reported whatever recovery was chosen.
  ReportBrowserEvent("app_render_crash", url);
}

SimpleHandler::WindowRectReader SimpleHandler::SetWindowRectReaderForTesting(
    WindowRectReader reader) {
  // exchange hands back the previous reader, so a test can put it back.
  return g_window_rect_reader.exchange(reader);
}

// Writes the counters without the UI-thread check that the callbacks make.
void SimpleHandler::ResetProcessCountersForTesting() {
  g_plugin_crash_reloads = 0;
  g_renderer_terminations = 0;
}
