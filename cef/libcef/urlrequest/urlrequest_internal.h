#ifndef CEF_LIBCEF_URLREQUEST_URLREQUEST_INTERNAL_H_
#define CEF_LIBCEF_URLREQUEST_URLREQUEST_INTERNAL_H_

#include <string>

// The layer's own control of URL requests.
namespace cef_urlrequest_internal {

// Stops the transfer worker; requests still loading are dropped without a
// completion. Call before the named threads shut down.
void Shutdown();

// The User-Agent sent by requests that set none themselves.
void SetUserAgent(const std::string& user_agent);

}  // namespace cef_urlrequest_internal

#endif  // CEF_LIBCEF_URLREQUEST_URLREQUEST_INTERNAL_H_
