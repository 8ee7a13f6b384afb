#ifndef CEF_LIBCEF_ENGINE_BROWSER_START_DATA_H_
#define CEF_LIBCEF_ENGINE_BROWSER_START_DATA_H_

#include <webkit2/webkit2.h>

#include <string>

namespace cef_engine {

// Before each web process starts, asks the application's browser-process
// handler for that renderer's start list and hands it, with the layer's own
// start data, to the renderer module.
void ConnectStartData(WebKitWebContext* web_context, const std::string& log_file);

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_BROWSER_START_DATA_H_
