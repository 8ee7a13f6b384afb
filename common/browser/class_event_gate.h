#ifndef COMMON_BROWSER_CLASS_EVENT_GATE_H_
#define COMMON_BROWSER_CLASS_EVENT_GATE_H_

#include <string>
#include <string_view>

#include "include/internal/cef_types_net.h"

// Which requests the browser takes over to watch for a class start: the
// home page's XHR polls of a class's events at the learning service,
//   https://<host>/rest/gossip/class/<digits>/user/<digits>/events<anything>
// matched against the whole URL.

// That pattern as an ECMAScript regular expression, the host's special
// characters escaped (its dots match dots only). The engine is given it so
// that it offers these requests to the client.
std::string ClassEventUrlPattern(std::string_view host);

// True when the whole `url` matches the pattern of `host`. Decided by a
// scan of the fixed pattern, so a URL of any length costs linear time and
// no recursion.
bool IsClassEventUrl(std::string_view host, std::string_view url);

// Whether a request was made by one of the school's pages, as the engine
// states it: the Origin header (`origin`, "" when absent) names a trusted
// origin; a request without one must be a same-origin request
// (`fetch_site`, the Sec-Fetch-Site header) of a trusted URL. A stranger's
// frame in the school's page polls with its own origin.
bool IsFromTrustedPage(std::string_view origin, std::string_view fetch_site,
                       const std::string& url);

// The gate: the cloud switch is on, the request is an XHR of one of the
// school's pages, the page is "home" and the URL is a class-event poll of
// `host`.
bool ShouldInterceptClassEvents(bool flash_to_zm_enabled, cef_resource_type_t type,
                                bool from_trusted_page, std::string_view page_name,
                                std::string_view host, std::string_view url);

#endif  // COMMON_BROWSER_CLASS_EVENT_GATE_H_
