/*
 * Handles the hub's update messages. Each handler reads the request from the message's arguments
 * and calls the update-client singleton. It binds the handler, the asking browser's identifier and
 * the request id into the callbacks. When the client answers later, the reply functions send a
 * message to that browser's renderer. The check is gated by a process-wide flag that only the
 * testing reset clears.
 */
#include "common/browser/update_handlers.h"

#include "common/browser/update_client.h"
#include "common/util/cloud_config.h"
#include "common/util/debug_log.h"
#include "common/util/process_messages.h"
#include "include/wrapper/cef_helpers.h"

namespace {

// Set once the first update check of the process went to the update client;
// never cleared. UI thread only.
bool g_update_check_done = false;

}  // namespace

void HandleUpdateCheck(MessageHubContext& c) {
  CEF_REQUIRE_UI_THREAD();
  CefRefPtr<CefListValue> args = c.message->GetArgumentList();
  const int count = static_cast<int>(args->GetSize());
  DebugLog("cef SimpleHandler::OnProcessMessageReceived len=%d", count);
  // A bare message with no arguments gets request id 0.
  const int request_id = count > 0 ? args->GetInt(0) : 0;
  if (!g_update_check_done) {
    // Holds a reference to the handler so it stays alive until the callback runs.
    CefRefPtr<SimpleHandler> handler(&c.handler);
    // Binds the identifier rather than the browser, so a browser that closes meanwhile is not kept
    // and its reply is dropped.
    const int browser_id = c.browser->GetIdentifier();
    UpdateClient::GetInstance().CheckForUpdates(
        [handler, browser_id, request_id](const std::string& result) {
          OnUpdateCheckResult(handler, browser_id, request_id, result);
        });
    // Set whatever CheckForUpdates returned, so even a check refused for a bad version closes the
    // gate for the rest of the process.
    g_update_check_done = true;
  }
  c.handled = true;
}

void HandleUpdateDownload(MessageHubContext& c) {
  CEF_REQUIRE_UI_THREAD();
  const UpdateDownloadRequest request = ReadUpdateDownloadRequest(c.message->GetArgumentList());
  CefRefPtr<SimpleHandler> handler(&c.handler);
  const int browser_id = c.browser->GetIdentifier();
  const int request_id = request.request_id;
  // The result is ignored: a download refused for an empty URL, or dropped because one already
  // started, still counts as handled.
  UpdateClient::GetInstance().StartDownload(
      request.package_url,
      [handler, browser_id, request_id](const std::string& result) {
        OnUpdateDownloadResult(handler, browser_id, request_id, result);
      },
      [handler, browser_id, request_id](int last, int total, int now, int speed) {
        OnUpdateDownloadProgress(handler, browser_id, request_id, last, total, now, speed);
      });
  c.handled = true;
}

void HandleUpdateInstall(MessageHubContext& c) {
  CEF_REQUIRE_UI_THREAD();
  // Before a download result has arrived this does nothing, yet the message still counts as
  // handled.
  UpdateClient::GetInstance().StartInstall();
  c.handled = true;
}

void HandleUpdateExit(MessageHubContext& c) {
  CEF_REQUIRE_UI_THREAD();
  UpdateClient::GetInstance().Cancel();
  c.handled = true;
}

void CancelUpdateForClass() {
  CEF_REQUIRE_UI_THREAD();
  // Without a loaded cloud configuration the switch reads as off, so the update is cancelled.
  if (!CloudConfig::GetInstance().IsHotUpdateInClassEnabled()) UpdateClient::GetInstance().Cancel();
}

void OnUpdateCheckResult(CefRefPtr<SimpleHandler> handler, int browser_id, int request_id,
                         const std::string& result) {
  CEF_REQUIRE_UI_THREAD();
  DebugLog("cef SimpleHandler::OnProcessMessageReceived MSG_UPDATE_CHECK %d", request_id);
  handler->SendProcessMessageToBrowser(browser_id, PID_RENDERER,
                                       CreateUpdateAvailableReply(request_id, result));
}

void OnUpdateDownloadProgress(CefRefPtr<SimpleHandler> handler, int browser_id, int request_id,
                              int last, int total, int now, int speed) {
  CEF_REQUIRE_UI_THREAD();
  handler->SendProcessMessageToBrowser(
      browser_id, PID_RENDERER,
      CreateUpdateDownloadProgressReply(request_id, last, total, now, speed));
}

void OnUpdateDownloadResult(CefRefPtr<SimpleHandler> handler, int browser_id, int request_id,
                            const std::string& result) {
  CEF_REQUIRE_UI_THREAD();
  handler->SendProcessMessageToBrowser(browser_id, PID_RENDERER,
                                       CreateUpdateDownloadResultReply(request_id, result));
}

// Also run in the tests' SetUp and TearDown, because the flag outlives each test.
void ResetUpdateCheckDoneForTesting() { g_update_check_done = false; }
