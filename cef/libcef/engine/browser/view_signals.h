#ifndef CEF_LIBCEF_ENGINE_BROWSER_VIEW_SIGNALS_H_
#define CEF_LIBCEF_ENGINE_BROWSER_VIEW_SIGNALS_H_

#include "libcef/engine/browser/browser_impl.h"

namespace cef_engine {

// Feeds the view's WebKit signals to the browser's client handlers.
void ConnectViewSignals(BrowserImpl* browser);
void DisconnectViewSignals(BrowserImpl* browser);

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_BROWSER_VIEW_SIGNALS_H_
