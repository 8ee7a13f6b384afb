// One Set-Cookie header value from any server. A cookie it names has a name
// or a value, no attribute text in either, and an expiry that a CefTime holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "libcef/cookie/set_cookie_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string header(reinterpret_cast<const char*>(data), size);
  // A fixed "now" (2024-01-01) keeps every run of an input the same.
  const std::optional<CefCookie> cookie = cef_cookie_internal::ParseSetCookie(header, 1704067200.0);
  if (!cookie) return 0;
  const std::string name = cookie->name.ToString();
  const std::string value = cookie->value.ToString();
  if (name.empty() && value.empty()) std::abort();
  if (name.find(';') != std::string::npos || value.find(';') != std::string::npos) std::abort();
  if (cookie->has_expires) {
    double expiry = 0;
    if (!cef_time_to_doublet(&cookie->expires, &expiry) || expiry < 0) std::abort();
  }
  return 0;
}
