/*
 * Builds the regular expression for class-event URLs of a host, and decides with it whether a
 * request is intercepted.
 */
#include "common/browser/class_event_gate.h"

#include <cstring>

#include "include/cef_request_handler.h"

std::string ClassEventUrlPattern(std::string_view host) {
  std::string pattern = "https://";
  for (char c : host) {
    if (c != '\0' && std::strchr("\\^$.|?*+()[]{}", c)) pattern += '\\';
    pattern += c;
  }
  pattern += "/rest/gossip/class/(\\d+)/user/\\d+/events.*";
  return pattern;
}

bool ShouldInterceptClassEvents(bool flash_to_zm_enabled, cef_resource_type_t type,
                                std::string_view page_name, std::string_view host,
                                std::string_view url) {
  return flash_to_zm_enabled && type == RT_XHR && page_name == "home" &&
         CefUrlMatchesPattern(ClassEventUrlPattern(host), std::string(url));
}
