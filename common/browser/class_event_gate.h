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
// characters escaped (its dots match dots only). The one statement of the
// rule: the engine is given it, so that it offers these requests to the
// client, and the gate matches a URL against it the same way.
std::string ClassEventUrlPattern(std::string_view host);

// The gate: the cloud switch is on, the request is an XHR, the page is
// "home" and the URL is a class-event poll of `host`. Which documents' polls
// reach the gate at all is decided in the renderer, by the document that
// made the request: only the school's own, and only polls without a body
// (GET, HEAD): a poll sent with another method goes to the network as the
// page made it, never taken.
bool ShouldInterceptClassEvents(bool flash_to_zm_enabled, cef_resource_type_t type,
                                std::string_view page_name, std::string_view host,
                                std::string_view url);

#endif  // COMMON_BROWSER_CLASS_EVENT_GATE_H_
