#ifndef CEF_LIBCEF_ENGINE_RENDERER_WINDOW_OPENS_H_
#define CEF_LIBCEF_ENGINE_RENDERER_WINDOW_OPENS_H_

#include <jsc/jsc.h>

#include <cstdint>
#include <string>

namespace cef_engine {

// Tells the browser process each time a script of the frame of `context`
// calls window.open, with the URL it asks for resolved against the
// document, before the engine sends its request for the new browser, and
// again when the call has returned: the engine's request names no frame,
// and none at all for a document without a web referrer. `document_url`
// names the document to the browser. Call before any script of the frame
// runs. Renderer thread.
void ReportWindowOpens(JSCContext* context, uint64_t page_id, const std::string& document_url);

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_RENDERER_WINDOW_OPENS_H_
