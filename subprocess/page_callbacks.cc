#include "subprocess/page_callbacks.h"

KeptPageCallbacks& PageCallbacks() {
  static KeptPageCallbacks* callbacks = new KeptPageCallbacks();
  return *callbacks;
}

CefRefPtr<CefV8Value> CallInContext(CefRefPtr<CefV8Context> context,
                                    CefRefPtr<CefV8Value> function,
                                    const CefV8ValueList& arguments) {
  if (!context || !function) return nullptr;
  if (!context->Enter()) return nullptr;
  CefRefPtr<CefV8Value> result = function->ExecuteFunction(nullptr, arguments);
  context->Exit();
  return result;
}

void CallKeptPageCallback(CefRefPtr<CefV8Value> function, const CefV8ValueList& arguments) {
  CefRefPtr<CefV8Context> context = PageCallbacks().callback_context;
  CallInContext(context, function, arguments);
}
