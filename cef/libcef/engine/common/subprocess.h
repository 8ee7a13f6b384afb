#ifndef CEF_LIBCEF_ENGINE_COMMON_SUBPROCESS_H_
#define CEF_LIBCEF_ENGINE_COMMON_SUBPROCESS_H_

#include "include/cef_app.h"

// The program's sub-process entry: the same function the helper program's
// main() calls. The renderer module calls it inside the engine's web process
// with a renderer command line, and it hands its renderer application to
// CefExecuteProcess. Every renderer module defines it.
int CefSubprocessEntry(int argc, char* argv[]);

namespace cef_engine {

// Runs CefSubprocessEntry as the renderer and answers the application it
// gave to CefExecuteProcess (null when it gave none). Lives in the renderer
// library: only renderer modules define CefSubprocessEntry.
CefRefPtr<CefApp> RunRendererEntry();

// While capturing, CefExecuteProcess keeps the application it is given
// instead of running a process; EndRendererCapture hands it over.
void BeginRendererCapture();
CefRefPtr<CefApp> EndRendererCapture();

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_COMMON_SUBPROCESS_H_
