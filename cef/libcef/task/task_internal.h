#ifndef CEF_LIBCEF_TASK_TASK_INTERNAL_H_
#define CEF_LIBCEF_TASK_TASK_INTERNAL_H_

#include <glib.h>

#include <cstdint>
#include <functional>

#include "include/cef_task.h"

// The layer's own control of its named threads.
namespace cef_task_internal {

// Binds the calling thread and the GLib default main context as TID_UI and
// allows TID_IO to start when first used. False (and nothing changes) when
// another thread is bound as TID_UI already.
bool InitUiThread();

// Stops TID_IO (joining it; its queued tasks are released unrun) and unbinds
// TID_UI, releasing the UI tasks still queued. Call on the UI thread (or
// where no UI thread was bound). Afterwards posting to either answers false
// until InitUiThread() runs again.
void Shutdown();

// Binds the calling thread and its thread-default main context as
// TID_RENDERER. False when another thread is bound already.
bool RegisterRendererThread();
// Unbinds TID_RENDERER, releasing its queued tasks unrun. Call on that thread.
void UnregisterRendererThread();

// The main context of a running named thread (no reference is added), or
// null. TID_IO is started when it is not running yet.
GMainContext* GetContextForThread(CefThreadId id);

// Iterates `context` (which the caller must be able to acquire) until
// `done` answers true or `max_wait_ms` passed; answers done(). The bound only
// keeps a broken caller from hanging, it is not a timer.
bool RunContextUntil(GMainContext* context, const std::function<bool()>& done, int64_t max_wait_ms);
// The same on the UI context; call on the UI thread.
bool RunUiUntil(const std::function<bool()>& done, int64_t max_wait_ms);

// Runs a main loop on the UI context until QuitUiLoop(). Loops nest: a quit
// ends the innermost one. Call both on the UI thread.
void RunUiLoop();
void QuitUiLoop();

}  // namespace cef_task_internal

#endif  // CEF_LIBCEF_TASK_TASK_INTERNAL_H_
