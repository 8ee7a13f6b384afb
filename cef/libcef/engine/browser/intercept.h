#ifndef CEF_LIBCEF_ENGINE_BROWSER_INTERCEPT_H_
#define CEF_LIBCEF_ENGINE_BROWSER_INTERCEPT_H_

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace cef_engine {

// The patterns given to CefRegisterInterceptPattern, for the renderers.
std::vector<std::string> InterceptPatterns();

// Serves the private interception scheme: each request the renderer sent
// there is offered to its browser's GetResourceHandler; a request no handler
// takes is fetched from the network unchanged.
void RegisterInterceptScheme(WebKitWebContext* web_context);

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_BROWSER_INTERCEPT_H_
