#ifndef CEF_LIBCEF_V8_V8_INTERNAL_H_
#define CEF_LIBCEF_V8_V8_INTERNAL_H_

#include <jsc/jsc.h>

#include "include/cef_v8.h"

// What the engine uses to hand its script contexts to the script-value layer.
// All of it runs on the thread that owns the contexts.
namespace cef_v8_internal {

// Makes the CefV8Context of |context|, belonging to |browser| and |frame|
// (answered by GetBrowser/GetFrame until the context is released). The
// engine calls it once per new context ("window-object-cleared") and enters
// the result while it announces the context. Every wrapped context must be
// handed to ReleaseContext when its frame drops it: until then the context
// keeps its script objects, its native function handlers and its browser and
// frame alive.
CefRefPtr<CefV8Context> WrapContext(JSCContext* context, CefRefPtr<CefBrowser> browser,
                                    CefRefPtr<CefFrame> frame);
// The same for a context that belongs to no browser (standalone scripts).
CefRefPtr<CefV8Context> WrapContext(JSCContext* context);

// The live CefV8Context of |context|, or none when it was never wrapped or
// has been released.
CefRefPtr<CefV8Context> FindContext(JSCContext* context);

// Marks |context| released: from now on it and its object values fail every
// operation safely, its native functions answer undefined, and the layer
// drops what it held of the script (objects, handlers, browser, frame).
void ReleaseContext(CefRefPtr<CefV8Context> context);

// Describes |exception| for CefRenderProcessHandler::OnUncaughtException.
CefRefPtr<CefV8Exception> WrapException(JSCException* exception);
CefRefPtr<CefV8StackTrace> WrapStackTrace(JSCException* exception);

}  // namespace cef_v8_internal

#endif  // CEF_LIBCEF_V8_V8_INTERNAL_H_
