/*
 * Keeps the page's callbacks in one struct that is never freed, and calls a function inside a
 * context by entering it around the call.
 */
#include "subprocess/page_callbacks.h"
#include "include/wrapper/cef_helpers.h"

KeptPageCallbacks& PageCallbacks() {
  CEF_REQUIRE_RENDERER_THREAD();
  static KeptPageCallbacks* callbacks = new KeptPageCallbacks();
  return *callbacks;
}

CefRefPtr<CefV8Value> CallInContext(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> function,
                                    const CefV8ValueList& arguments) {
  if (!context || !function) return nullptr;
  // Enter fails for a released context, so a dead page's callback is skipped.
  if (!context->Enter()) return nullptr;
  CefRefPtr<CefV8Value> result = function->ExecuteFunction(nullptr, arguments);
  // Exit pairs with the successful Enter even when the function threw.
  context->Exit();
  return result;
}

void CallKeptPageCallback(CefRefPtr<CefV8Value> function, const CefV8ValueList& arguments) {
  CEF_REQUIRE_RENDERER_THREAD();
  // The context is read again on every call, so a later setOpenClassCallback moves where every
  // kept callback runs.
  CefRefPtr<CefV8Context> context = PageCallbacks().callback_context;
  CallInContext(context, function, arguments);
}
