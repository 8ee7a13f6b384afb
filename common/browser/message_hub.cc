/*
 * Routes the renderer's process messages by name to small handlers through a fixed table, and
 * holds the page-change and page-log work. OnProcessMessageReceived looks the name up with
 * FindMessageHandler and wraps the client handler, browser, source process and message in a
 * MessageHubContext. It then runs the handler and returns its handled flag; of the handlers
 * defined here, only the set-cookie one sets it. HandlePageChange swaps in the new page name, asks
 * ComputePageLayout for zoom, bounds and minimum size, and applies them to the browser host and
 * the root window.
 */
#include "common/browser/message_hub.h"

#include <algorithm>
#include <string>

#include "common/browser/browser_reports.h"
#include "common/browser/cookie_handlers.h"
#include "common/browser/page_layout.h"
#include "common/browser/screen_metrics.h"
#include "common/browser/update_handlers.h"
#include "common/util/analytics/analytics_facade.h"
#include "common/util/bridge_names.h"
#include "common/util/debug_log.h"
#include "common/util/system_info.h"
#include "common/window/root_window.h"
#include "include/base/cef_logging.h"
#include "include/cef_crash_util.h"
#include "include/wrapper/cef_helpers.h"

namespace {

// The page's log lines carry the client handler's place in the log file.
constexpr char kPageLogSource[] = "common/browser/simple_handler.cc";
constexpr int kPageLogLine = 603;
constexpr char kFlashCrashUrl[] = "chrome://ppapiflashcrash/";

// Reads argument `index` as a string; every caller here reads argument 0.
std::string Arg(const MessageHubContext& c, size_t index) {
  return c.message->GetArgumentList()->GetString(index).ToString();
}

void OnSetCookie(MessageHubContext& c) {
  HandleSetCookie(c.browser, c.message);
  c.handled = true;
}
// Leaves handled false; the reply comes later from the cookie visitor's completion.
void OnGetCookie(MessageHubContext& c) { HandleGetCookie(c.browser, c.message); }
void OnClearCookie(MessageHubContext&) { HandleClearCookie(); }
// The message is found in the table but does nothing, so it is not logged as unknown.
void OnSetWinSize(MessageHubContext&) {}
void OnLogToFile(MessageHubContext& c) { WritePageLogLine(Arg(c, 0)); }
void OnSetStudentId(MessageHubContext& c) {
  const std::string id = Arg(c, 0);
  // The id goes both into the crash keys and into the browser reports.
  CefSetCrashKeyValue("studentId", id);
  SetReportStudentId(id);
}
void OnNewTab(MessageHubContext& c) {
  // Without a delegate, the request is dropped.
  if (SimpleHandler::Delegate* delegate = c.handler.delegate()) delegate->OnNewTab(Arg(c, 0));
}
void OnCrashFlash(MessageHubContext& c) {
  if (CefRefPtr<CefFrame> frame = c.browser->GetMainFrame()) frame->LoadURL(kFlashCrashUrl);
}
void OnSwitchToDb(MessageHubContext& c) {
  // Closes the client handler's first browser, not necessarily the one that sent the message, and
  // the true argument forces the close.
  CefRefPtr<CefBrowser> first = c.handler.GetFirstBrowser();
  if (!first) return;
  if (CefRefPtr<CefBrowserHost> host = first->GetHost()) host->CloseBrowser(true);
}
void OnEnterClass(MessageHubContext& c) {
  ReportBrowserEvent("app_onMsgOnEnterClass", Arg(c, 0));
  CancelUpdateForClass();
}

// In the order names are compared.
constexpr MessageHubEntry kEntries[] = {
    {BridgeNames::kMsgUpdateCheck, &HandleUpdateCheck},
    {BridgeNames::kMsgUpdateDownload, &HandleUpdateDownload},
    {BridgeNames::kMsgUpdateInstall, &HandleUpdateInstall},
    {BridgeNames::kMsgUpdateExit, &HandleUpdateExit},
    {BridgeNames::kMsgSetCookie, &OnSetCookie},
    {BridgeNames::kMsgGetCookie, &OnGetCookie},
    {BridgeNames::kMsgClearCookie, &OnClearCookie},
    {BridgeNames::kMsgSetWinSize, &OnSetWinSize},
    {BridgeNames::kMsgLogToFile, &OnLogToFile},
    {BridgeNames::kMsgOnPageChange, &HandlePageChange},
    {BridgeNames::kMsgSetStudentId, &OnSetStudentId},
    {BridgeNames::kMsgNewTab, &OnNewTab},
    {BridgeNames::kMsgCrashFlash, &OnCrashFlash},
    {BridgeNames::kMsgSwitchToDb, &OnSwitchToDb},
    {BridgeNames::kMsgOnEnterClass, &OnEnterClass},
};

}  // namespace

// A linear scan of the table where the first equal name wins, so a duplicate name later in the
// table would never run.
MessageHubHandler FindMessageHandler(std::string_view name) {
  for (const MessageHubEntry& entry : kEntries) {
    if (entry.name == name) return entry.handler;
  }
  return nullptr;
}

void HandlePageChange(MessageHubContext& c) {
  CEF_REQUIRE_UI_THREAD();
  const std::string page = Arg(c, 0);
  // SwapPageName returns the page shown before, which decides whether leaving "user" restores the
  // window.
  const std::string previous = c.handler.SwapPageName(page);
  const PageLayout layout = ComputePageLayout(previous, page, GetWorkAreaWidth(),
                                              GetWorkAreaHeight(), GetFullScreenClientWidth());
  // The zoom is set on every page change: 0 for any page except a "home" on a narrow work area.
  if (CefRefPtr<CefBrowserHost> host = c.browser->GetHost()) host->SetZoomLevel(layout.zoom_level);
  if (RootWindow* root = RootWindow::GetInstance()) {
    if (layout.bounds) {
      // Negative sizes are clamped to 0 before the cast to size_t, which would turn -1 into a huge
      // width.
      root->SetBounds(layout.bounds->x, layout.bounds->y,
                      static_cast<size_t>(std::max(layout.bounds->width, 0)),
                      static_cast<size_t>(std::max(layout.bounds->height, 0)));
    }
    if (layout.min_size) root->SetMinSize(layout.min_size->width, layout.min_size->height);
  }
  // Every page change leaves full screen, whatever the page.
  if (SimpleHandler::Delegate* delegate = c.handler.delegate()) delegate->OnSetFullscreen(false);
}

void WritePageLogLine(const std::string& text) {
  // Skips the copy and replacement when informational lines would not be written.
  if (!cef_logging::ShouldCreateLogMessage(cef_logging::LOG_INFO)) return;
  std::string line = text;
  for (char& ch : line) {
    // Replacing line breaks keeps each page message on a single log line.
    if (ch == '\n' || ch == '\r') ch = ' ';
  }
  // The line is logged under the client handler's source file and line, not this file's.
  cef_logging::LogMessage(kPageLogSource, kPageLogLine, cef_logging::LOG_INFO).stream() << line;
}

bool SimpleHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                             CefProcessId source_process,
                                             CefRefPtr<CefProcessMessage> message) {
  CEF_REQUIRE_UI_THREAD();
  // A null browser or message returns false without running any handler.
  if (!browser || !message) return false;
  const std::string name = message->GetName().ToString();
  MessageHubHandler handler = FindMessageHandler(name);
  if (!handler) {
    // Unknown names are logged without the name and returned as unhandled.
    LogFormat("cef unknown msg");
    return false;
  }
  MessageHubContext context{*this, browser, source_process, message};
  handler(context);
  return context.handled;
}
