#ifndef CEF_LIBCEF_URLREQUEST_URL_PARTS_H_
#define CEF_LIBCEF_URLREQUEST_URL_PARTS_H_

#include <string>

#include "include/internal/cef_types_net.h"

namespace cef_net_internal {

struct UrlParts {
  std::string scheme;  // lower case
  std::string host;
  int port = 0;  // the scheme's default when the URL names none
};

// Checks that `url` is an absolute http or https URL with a host. Answers
// ERR_NONE and fills `parts`, ERR_INVALID_URL for text that is not such a
// URL, or ERR_UNKNOWN_URL_SCHEME for another scheme.
cef_errorcode_t ParseHttpUrl(const std::string& url, UrlParts* parts);

}  // namespace cef_net_internal

#endif  // CEF_LIBCEF_URLREQUEST_URL_PARTS_H_
