#include "common/browser/class_event_gate.h"

#include <cctype>
#include <cstring>

namespace {

// Consumes `literal` at the front of `rest`.
bool Eat(std::string_view& rest, std::string_view literal) {
  if (rest.substr(0, literal.size()) != literal) return false;
  rest.remove_prefix(literal.size());
  return true;
}

// Consumes one or more ASCII digits.
bool EatDigits(std::string_view& rest) {
  size_t n = 0;
  while (n < rest.size() && std::isdigit(static_cast<unsigned char>(rest[n]))) ++n;
  rest.remove_prefix(n);
  return n > 0;
}

bool IsLineTerminator(std::string_view rest, size_t i) {
  const unsigned char c = static_cast<unsigned char>(rest[i]);
  if (c == '\n' || c == '\r') return true;
  // U+2028 and U+2029 in UTF-8: E2 80 A8 / E2 80 A9.
  return c == 0xE2 && i + 2 < rest.size() && static_cast<unsigned char>(rest[i + 1]) == 0x80 &&
         (static_cast<unsigned char>(rest[i + 2]) == 0xA8 ||
          static_cast<unsigned char>(rest[i + 2]) == 0xA9);
}

}  // namespace

std::string ClassEventUrlPattern(std::string_view host) {
  std::string pattern = "https://";
  for (char c : host) {
    if (c != '\0' && std::strchr("\\^$.|?*+()[]{}", c)) pattern += '\\';
    pattern += c;
  }
  pattern += "/rest/gossip/class/(\\d+)/user/\\d+/events.*";
  return pattern;
}

bool IsClassEventUrl(std::string_view host, std::string_view url) {
  std::string_view rest = url;
  if (!Eat(rest, "https://") || !Eat(rest, host) || !Eat(rest, "/rest/gossip/class/") ||
      !EatDigits(rest) || !Eat(rest, "/user/") || !EatDigits(rest) || !Eat(rest, "/events")) {
    return false;
  }
  // ".*" does not cross a line end.
  for (size_t i = 0; i < rest.size(); ++i) {
    if (IsLineTerminator(rest, i)) return false;
  }
  return true;
}

bool ShouldInterceptClassEvents(bool flash_to_zm_enabled, cef_resource_type_t type,
                                std::string_view page_name, std::string_view host,
                                std::string_view url) {
  return flash_to_zm_enabled && type == RT_XHR && page_name == "home" && IsClassEventUrl(host, url);
}
