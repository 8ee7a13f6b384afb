#ifndef CEF_LIBCEF_ENGINE_BROWSER_DOWNLOADS_H_
#define CEF_LIBCEF_ENGINE_BROWSER_DOWNLOADS_H_

#include <webkit2/webkit2.h>

namespace cef_engine {

// The layer has no download handler, so nothing a page sends is saved: a
// download would write into the user's folders, or replace a file there,
// without the user being asked.

// Ignores a response the engine would turn into a download (a type it cannot
// show, or an attachment) and answers true; false leaves the decision to the
// engine.
bool RefuseDownloadResponse(WebKitResponsePolicyDecision* decision);

// Cancels every download the engine starts anyway (a link with "download",
// a download asked of the view), before a destination is chosen.
void CancelEveryDownload(WebKitWebContext* web_context);

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_BROWSER_DOWNLOADS_H_
