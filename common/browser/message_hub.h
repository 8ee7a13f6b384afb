#ifndef COMMON_BROWSER_MESSAGE_HUB_H_
#define COMMON_BROWSER_MESSAGE_HUB_H_

#include <string_view>

#include "common/browser/simple_handler.h"

// The renderer's requests to the browser process, by message name. Each
// handler gets the client handler, the browser that sent the message, the
// source process and the message; it sets `handled` where the request
// counts as handled. UI thread.
struct MessageHubContext {
  SimpleHandler& handler;
  CefRefPtr<CefBrowser> browser;
  CefProcessId source_process;
  CefRefPtr<CefProcessMessage> message;
  bool handled = false;
};

using MessageHubHandler = void (*)(MessageHubContext& context);

struct MessageHubEntry {
  std::string_view name;
  MessageHubHandler handler;
};

// The handler of `name` (exact comparison), or null when there is none.
MessageHubHandler FindMessageHandler(std::string_view name);

// The page-change work: remember the page, zoom the browser, fit the main
// window to the page, leave full screen.
void HandlePageChange(MessageHubContext& context);

// Writes `text` as one informational line of the log file (line breaks
// become blanks), as the client handler's own line.
void WritePageLogLine(const std::string& text);

#endif  // COMMON_BROWSER_MESSAGE_HUB_H_
