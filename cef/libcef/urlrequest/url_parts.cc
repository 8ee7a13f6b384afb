#include "libcef/urlrequest/url_parts.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>

#include "libcef/urlrequest/header_util.h"

namespace cef_net_internal {
namespace {

struct UrlHandleDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

std::string GetPart(CURLU* handle, CURLUPart what, unsigned flags) {
  char* text = nullptr;
  if (curl_url_get(handle, what, &text, flags) != CURLUE_OK || !text) return std::string();
  std::string value(text);
  curl_free(text);
  return value;
}

}  // namespace

cef_errorcode_t ParseHttpUrl(const std::string& url, UrlParts* parts) {
  std::unique_ptr<CURLU, UrlHandleDeleter> handle(curl_url());
  // Without a default scheme a text like "/path" or "host/path" is refused
  // instead of being guessed into http.
  if (url.empty() || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(),
                                  CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return ERR_INVALID_URL;
  }
  UrlParts result;
  result.scheme = AsciiLower(GetPart(handle.get(), CURLUPART_SCHEME, 0));
  if (result.scheme != "http" && result.scheme != "https") return ERR_UNKNOWN_URL_SCHEME;
  // Host names compare without case; report them the way they compare.
  result.host = AsciiLower(GetPart(handle.get(), CURLUPART_HOST, 0));
  if (result.host.empty()) return ERR_INVALID_URL;
  result.port = std::atoi(GetPart(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT).c_str());
  if (parts) *parts = result;
  return ERR_NONE;
}

}  // namespace cef_net_internal
