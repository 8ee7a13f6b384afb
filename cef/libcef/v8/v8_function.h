#ifndef CEF_LIBCEF_V8_V8_FUNCTION_H_
#define CEF_LIBCEF_V8_V8_FUNCTION_H_

#include <jsc/jsc.h>

#include "include/cef_v8.h"
#include "libcef/v8/v8_context_impl.h"

// What a native function carries: its own name, built once, and the handler
// its calls go to. Owned by the script function and freed with it.
struct FunctionRecord {
  CefString name;
  CefV8Handler* handler;  // kept alive by the context
  CefRefPtr<ContextLink> link;
};

// A new script function of |context| whose calls go to |handler|->Execute
// with |name|. |record| receives the function's record.
JSCValue* NewNativeFunction(CefV8ContextImpl* context, const CefString& name, CefV8Handler* handler,
                            FunctionRecord** record);

#endif  // CEF_LIBCEF_V8_V8_FUNCTION_H_
