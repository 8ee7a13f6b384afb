#include "libcef/cookie/set_cookie_parser.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace cef_cookie_internal {
namespace {

// Far in the future yet well within what a CefTime holds (the end of 2999).
constexpr double kLatestExpiry = 32503679999.0;

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool NameIs(const std::string& name, const char* wanted) {
  const std::string expected(wanted);
  return name.size() == expected.size() &&
         std::equal(name.begin(), name.end(), expected.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

// A Max-Age value: an optional "-" and digits only. Nothing otherwise.
std::optional<double> ParseMaxAge(const std::string& value) {
  if (value.empty()) return std::nullopt;
  const size_t digits_from = value[0] == '-' ? 1 : 0;
  if (digits_from == value.size()) return std::nullopt;
  for (size_t i = digits_from; i < value.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(value[i]))) return std::nullopt;
  }
  return std::strtod(value.c_str(), nullptr);
}

// The cookie date forms servers send (RFC 1123, RFC 850, asctime and their
// dashed variants). Nothing for text that is no date.
std::optional<double> ParseExpires(const std::string& value) {
  const time_t when = curl_getdate(value.c_str(), nullptr);
  if (when == -1) return std::nullopt;
  return std::max(0.0, static_cast<double>(when));
}

}  // namespace

std::optional<CefCookie> ParseSetCookie(const std::string& header_value, double now) {
  const size_t pair_end = header_value.find(';');
  const std::string pair = header_value.substr(0, pair_end);
  const size_t equals = pair.find('=');
  CefCookie cookie;
  // A pair without "=" is a value without a name.
  const std::string name =
      equals == std::string::npos ? std::string() : Trim(pair.substr(0, equals));
  const std::string value = Trim(equals == std::string::npos ? pair : pair.substr(equals + 1));
  if (name.empty() && value.empty()) return std::nullopt;
  cookie.name = name;
  cookie.value = value;

  std::optional<double> expires;
  std::optional<double> max_age;
  size_t at = pair_end;
  while (at != std::string::npos) {
    const size_t next = header_value.find(';', at + 1);
    const std::string attribute =
        header_value.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    at = next;
    const size_t attr_equals = attribute.find('=');
    const std::string attr_name = Trim(attribute.substr(0, attr_equals));
    const std::string attr_value =
        attr_equals == std::string::npos ? std::string() : Trim(attribute.substr(attr_equals + 1));
    if (NameIs(attr_name, "expires")) {
      if (auto parsed = ParseExpires(attr_value)) expires = parsed;
    } else if (NameIs(attr_name, "max-age")) {
      if (auto parsed = ParseMaxAge(attr_value)) max_age = parsed;
    } else if (NameIs(attr_name, "domain")) {
      // An empty Domain is as if none was given.
      if (!attr_value.empty()) cookie.domain = attr_value;
    } else if (NameIs(attr_name, "path")) {
      // A path that is no absolute path leaves the URL's default in place.
      cookie.path = !attr_value.empty() && attr_value[0] == '/' ? attr_value : std::string();
    } else if (NameIs(attr_name, "secure")) {
      cookie.secure = true;
    } else if (NameIs(attr_name, "httponly")) {
      cookie.httponly = true;
    }
  }

  std::optional<double> expiry;
  if (max_age) {
    expiry = *max_age <= 0 ? 0.0 : now + *max_age;
  } else {
    expiry = expires;
  }
  if (expiry) {
    cookie.has_expires = true;
    cookie.expires.SetDoubleT(std::min(*expiry, kLatestExpiry));
  }
  return cookie;
}

}  // namespace cef_cookie_internal
