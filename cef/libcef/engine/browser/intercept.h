#ifndef CEF_LIBCEF_ENGINE_BROWSER_INTERCEPT_H_
#define CEF_LIBCEF_ENGINE_BROWSER_INTERCEPT_H_

#include <webkit2/webkit2.h>

#include <cstddef>
#include <string>
#include <vector>

namespace cef_engine {

// The most an intercepted request's answer may bring: it is held whole in
// this process before the page gets it, and the requests worth intercepting
// are small polls. A larger one ends with an error.
constexpr size_t kMaxInterceptedBytes = 4 * 1024 * 1024;

// The patterns given to CefRegisterInterceptPattern, for the renderers.
std::vector<std::string> InterceptPatterns();

// This run's secret, with which the renderers seal redirected requests
// (random, made once; empty when the system has no random bytes to give, and
// then nothing is intercepted).
const std::string& InterceptSecret();

// Serves the private interception scheme: each request that the renderer
// redirected there (a GET or HEAD, sealed with the secret for this method,
// document and page, used once, and its original URL matches a pattern) is
// offered to its browser's GetResourceHandler; a request no handler takes
// is fetched from the network unchanged. Anything else ends with an error
// and nothing is fetched.
void RegisterInterceptScheme(WebKitWebContext* web_context);

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_BROWSER_INTERCEPT_H_
