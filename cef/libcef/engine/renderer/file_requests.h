#ifndef CEF_LIBCEF_ENGINE_RENDERER_FILE_REQUESTS_H_
#define CEF_LIBCEF_ENGINE_RENDERER_FILE_REQUESTS_H_

#include <webkit2/webkit-web-extension.h>

namespace cef_engine {

// Refuses the page's file: loads that the application's file filter does
// not allow (documents, frames, XHR, fetch, images alike). Connect before
// any handler that rewrites request URLs, so the check sees the page's own.
void RefuseDisallowedFileRequests(WebKitWebPage* page);

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_RENDERER_FILE_REQUESTS_H_
