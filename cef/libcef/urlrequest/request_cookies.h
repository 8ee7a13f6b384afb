#ifndef CEF_LIBCEF_URLREQUEST_REQUEST_COOKIES_H_
#define CEF_LIBCEF_URLREQUEST_REQUEST_COOKIES_H_

#include <functional>
#include <string>
#include <vector>

// URL requests share the browser's cookies: the global cookie manager's.
namespace cef_net_internal {

// Asks for the Cookie header a request to `url` carries ("a=1; b=2", in
// the store's order; empty when no cookie matches). `done` runs once, when
// the store has answered: on whichever thread that is, possibly before this
// returns. Never blocks.
void LookUpCookieHeader(const std::string& url, std::function<void(std::string)> done);

// Stores the cookies an answer from `url` sets (Set-Cookie values). Values
// that name no cookie, or that `url` may not set, change nothing. Any thread.
void StoreAnswerCookies(const std::string& url, const std::vector<std::string>& set_cookie_values);

}  // namespace cef_net_internal

#endif  // CEF_LIBCEF_URLREQUEST_REQUEST_COOKIES_H_
