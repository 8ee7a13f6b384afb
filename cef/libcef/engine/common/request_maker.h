#ifndef CEF_LIBCEF_ENGINE_COMMON_REQUEST_MAKER_H_
#define CEF_LIBCEF_ENGINE_COMMON_REQUEST_MAKER_H_

#include <optional>
#include <string>

namespace cef_engine {

// Which document made a request, from what the engine itself has put on the
// request by the time the web process's "send-request" signal sees it (the
// signal names no frame). None of these headers can be set by a page's
// script (Origin and every "Sec-" name are forbidden to it):
//  - `origin` (null: no Origin header): the origin of the document that made
//    the request, or of the worker, which has its document's. The engine
//    sets it on every CORS-mode request for a URL of another origin, and on
//    beacons. A file: document, which reads no other origin without CORS,
//    sends "file://"; a sandboxed frame or a data: document sends "null".
//  - `fetch_site`: Sec-Fetch-Site.
// A request without Origin that the engine calls "same-origin" comes from a
// document of the request URL's own origin. Any other request without
// Origin (an image, a no-cors fetch, a navigation) names no one.
// The web process loads no file: document but the application's own pages,
// so "file://" names one of them; the file: document's own URL is on no
// header, and the page's main document (`page_url`) stands for it when it is
// a file: page.
//
// Answers the URL that stands for the requesting document of a request for
// `url`: "<origin>/" for an http or https origin, `page_url` for a file:
// document; nothing when the maker cannot be established this way.
std::optional<std::string> RequesterUrl(const std::string& url, const char* origin,
                                        const char* fetch_site, const std::string& page_url);

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_COMMON_REQUEST_MAKER_H_
