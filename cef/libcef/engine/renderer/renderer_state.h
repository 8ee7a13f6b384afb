#ifndef CEF_LIBCEF_ENGINE_RENDERER_RENDERER_STATE_H_
#define CEF_LIBCEF_ENGINE_RENDERER_RENDERER_STATE_H_

#include <string>

#include "include/cef_render_process_handler.h"
#include "libcef/engine/common/intercept_matcher.h"

namespace cef_engine {

// What the web process keeps of the program: its render-process handler,
// the interception patterns and the browser's secret for redirected
// requests. Set once at module start, renderer thread only.
struct RendererState {
  CefRefPtr<CefRenderProcessHandler> handler;
  InterceptMatcher intercept_patterns;
  std::string intercept_secret;
};

RendererState& GetRendererState();

// The program's renderer load handler, or null.
CefRefPtr<CefLoadHandler> RendererLoadHandler();

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_RENDERER_RENDERER_STATE_H_
