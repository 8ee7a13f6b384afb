#ifndef CEF_LIBCEF_ENGINE_BROWSER_LOAD_ERRORS_H_
#define CEF_LIBCEF_ENGINE_BROWSER_LOAD_ERRORS_H_

#include <glib.h>

#include "include/internal/cef_types_browser.h"
#include "include/internal/cef_types_net.h"

namespace cef_engine {

// The program's error code for an engine load error.
cef_errorcode_t LoadErrorCode(const GError* error);

// The program's status for a web process's end (a WebKitWebProcessTerminationReason).
cef_termination_status_t TerminationStatus(int reason);

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_BROWSER_LOAD_ERRORS_H_
