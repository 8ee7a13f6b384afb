#ifndef CEF_LIBCEF_ENGINE_RENDERER_RENDERER_STATE_H_
#define CEF_LIBCEF_ENGINE_RENDERER_RENDERER_STATE_H_

#include <glib.h>

#include <vector>

#include "include/cef_render_process_handler.h"

namespace cef_engine {

// What the web process keeps of the program: its render-process handler and
// the interception patterns (whole-URL matches, kept for the life of the
// process). Set once at module start, renderer thread only.
struct RendererState {
  CefRefPtr<CefRenderProcessHandler> handler;
  std::vector<GRegex*> intercept_patterns;
};

RendererState& GetRendererState();

// The program's renderer load handler, or null.
CefRefPtr<CefLoadHandler> RendererLoadHandler();

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_RENDERER_RENDERER_STATE_H_
