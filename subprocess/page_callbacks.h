#ifndef SUBPROCESS_PAGE_CALLBACKS_H_
#define SUBPROCESS_PAGE_CALLBACKS_H_

#include "include/cef_v8.h"

// The page's long-lived callbacks, kept process-wide: the browser process and
// the native side reach the page through them. Each is replaced by the next
// call of its setter and never cleared, so after the page that set them is
// released they refer to its dead context, and calls then reach nothing.
// Renderer main thread only.
struct KeptPageCallbacks {
  CefRefPtr<CefV8Context> callback_context;  // CallbackContext
  CefRefPtr<CefV8Value> open_class;  // OpenClassCallback
  CefRefPtr<CefV8Value> logout;  // LogoutCallback
  CefRefPtr<CefV8Value> net_error;  // NetErrorCallback
  CefRefPtr<CefV8Value> page;  // PageCallback
};

// The process's callbacks.
KeptPageCallbacks& PageCallbacks();

// Calls `function` with no receiver and `arguments` inside CallbackContext
// and drops its result. Does nothing while either is unset, or when the
// context can no longer be entered. Works on its own references, so the
// callback may replace the kept values while it runs.
void CallKeptPageCallback(CefRefPtr<CefV8Value> function, const CefV8ValueList& arguments);

// Calls `function` with no receiver and `arguments` inside `context`; the
// call's result, or null when nothing was called or the function threw.
CefRefPtr<CefV8Value> CallInContext(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> function,
                                    const CefV8ValueList& arguments);

#endif  // SUBPROCESS_PAGE_CALLBACKS_H_
