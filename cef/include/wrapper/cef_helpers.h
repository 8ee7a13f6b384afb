#ifndef CEF_INCLUDE_WRAPPER_CEF_HELPERS_H_
#define CEF_INCLUDE_WRAPPER_CEF_HELPERS_H_

#include "include/base/cef_logging.h"
#include "include/cef_task.h"

// Debug-build assertions of the calling thread, put at the entry of a
// function that may run on one named thread only. On failure they write
// "Check failed: CefCurrentlyOn(TID_UI). <function> called off its thread"
// and abort. In release builds (NDEBUG) the condition is not evaluated.
#define CEF_REQUIRE_THREAD(id) DCHECK(CefCurrentlyOn(id)) << __func__ << " called off its thread"
#define CEF_REQUIRE_UI_THREAD() CEF_REQUIRE_THREAD(TID_UI)
#define CEF_REQUIRE_IO_THREAD() CEF_REQUIRE_THREAD(TID_IO)
#define CEF_REQUIRE_RENDERER_THREAD() CEF_REQUIRE_THREAD(TID_RENDERER)
// The thread a task runner posts to (for an object that lives on whichever
// named thread made it).
#define CEF_REQUIRE_RUNNER_THREAD(runner) \
  DCHECK((runner)->BelongsToCurrentThread()) << __func__ << " called off its thread"

#endif  // CEF_INCLUDE_WRAPPER_CEF_HELPERS_H_
