#ifndef CEF_LIBCEF_ENGINE_RENDERER_COOKIE_WRITES_H_
#define CEF_LIBCEF_ENGINE_RENDERER_COOKIE_WRITES_H_

#include <jsc/jsc.h>

#include <cstdint>

namespace cef_engine {

// Tells the browser process each time a script of the frame of `context`
// writes document.cookie: the engine gives the browser no word of it once
// it has started its network process again. Call before any script of the
// frame runs. Renderer thread.
void ReportCookieWrites(JSCContext* context, uint64_t page_id);

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_RENDERER_COOKIE_WRITES_H_
