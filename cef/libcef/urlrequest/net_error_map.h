#ifndef CEF_LIBCEF_URLREQUEST_NET_ERROR_MAP_H_
#define CEF_LIBCEF_URLREQUEST_NET_ERROR_MAP_H_

#include <curl/curl.h>

#include "include/internal/cef_types_net.h"

namespace cef_net_internal {

// What the transfer layer knew when it failed, beyond its result code.
struct TransferFailure {
  CURLcode result = CURLE_OK;
  long os_errno = 0;  // CURLINFO_OS_ERRNO
  long verify_result = 0;  // CURLINFO_SSL_VERIFYRESULT (an X.509 check code)
  bool after_redirect = false;  // a redirect was being followed
};

// The network error number a finished transfer reports.
cef_errorcode_t ToNetError(const TransferFailure& failure);

}  // namespace cef_net_internal

#endif  // CEF_LIBCEF_URLREQUEST_NET_ERROR_MAP_H_
