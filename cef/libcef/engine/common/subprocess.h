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
// gave to CefExecuteProcess (null when it gave none).
CefRefPtr<CefApp> RunRendererEntry();

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_COMMON_SUBPROCESS_H_
