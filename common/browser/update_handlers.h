#ifndef COMMON_BROWSER_UPDATE_HANDLERS_H_
#define COMMON_BROWSER_UPDATE_HANDLERS_H_

#include <string>

#include "common/browser/message_hub.h"
#include "common/browser/simple_handler.h"

// The message hub's update requests. Each hands its work to the update
// client and counts as handled; the answers come later through the replies
// below, bound to the handler, the asking browser's identifier and the
// request id. UI thread.

// "msg_update_check" [id]: only the first of the process reaches the update
// client; every later one is ignored and never answered.
void HandleUpdateCheck(MessageHubContext& context);
// "msg_update_download" [id, package URL].
void HandleUpdateDownload(MessageHubContext& context);
// "msg_update_install".
void HandleUpdateInstall(MessageHubContext& context);
// "msg_update_exit": cancels the update.
void HandleUpdateExit(MessageHubContext& context);
// The class is starting: a running update is cancelled unless the cloud
// configuration allows updates during a class.
void CancelUpdateForClass();

// The bound replies: each is sent to the renderer of the browser with
// `browser_id` among the handler's browsers, and dropped when that browser
// has closed.
void OnUpdateCheckResult(CefRefPtr<SimpleHandler> handler, int browser_id, int request_id,
                         const std::string& result);
void OnUpdateDownloadProgress(CefRefPtr<SimpleHandler> handler, int browser_id, int request_id,
                              int last, int total, int now, int speed);
void OnUpdateDownloadResult(CefRefPtr<SimpleHandler> handler, int browser_id, int request_id,
                            const std::string& result);

// Tests: lets the next "msg_update_check" through again.
void ResetUpdateCheckDoneForTesting();

#endif  // COMMON_BROWSER_UPDATE_HANDLERS_H_
