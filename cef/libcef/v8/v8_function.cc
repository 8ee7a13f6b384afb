/*
 * Builds script functions whose calls reach a CefV8Handler. Each function owns a record holding
 * its name, its handler and the context's link. Dispatch reads the link to find the context,
 * enters that context, wraps the arguments, runs the handler, and turns its result or thrown
 * message back into script.
 */
#include "libcef/v8/v8_function.h"

#include <string>

#include "libcef/v8/v8_value_impl.h"

namespace {

void DeleteRecord(gpointer record) { delete static_cast<FunctionRecord*>(record); }

JSCValue* Undefined() { return jsc_value_new_undefined(jsc_context_get_current()); }

// Every call of a native function from script lands here.
JSCValue* Dispatch(GPtrArray* args, gpointer data) {
  auto* record = static_cast<FunctionRecord*>(data);
  CefV8ContextImpl* raw = record->link->context;
  if (!raw) return Undefined();  // the context was released
  // The handler may drop the last outside references to both while it runs.
  CefRefPtr<CefV8ContextImpl> context(raw);
  CefRefPtr<CefV8Handler> handler(record->handler);
  // While the context is entered, values the handler creates belong to it.
  ContextScope scope(raw);

  CefV8ValueList arguments;
  arguments.reserve(args->len);
  for (guint i = 0; i < args->len; ++i) {
    // The argument array keeps its own references, so the wrappers add theirs instead of adopting.
    arguments.push_back(CefV8ValueImpl::FromJS(raw,
                                               static_cast<JSCValue*>(g_ptr_array_index(args, i)),
                                               /*adopt=*/false));
  }
  CefRefPtr<CefV8Value> retval;
  CefString exception;
  const bool handled =
      handler->Execute(record->name, context->global(), arguments, retval, exception);
  // A non-empty exception string is thrown in the calling context and overrides any return value.
  if (!exception.empty()) {
    jsc_context_throw(jsc_context_get_current(), exception.ToString().c_str());
    return Undefined();
  }
  // The handler may have released the context, so a result is converted only while the context is
  // still live.
  if (handled && retval && context->js()) return CefV8ValueImpl::ToJS(retval.get(), raw);
  return Undefined();
}

}  // namespace

JSCValue* NewNativeFunction(CefV8ContextImpl* context, const CefString& name, CefV8Handler* handler,
                            FunctionRecord** record) {
  *record = new FunctionRecord{name, handler, context->link()};
  // The record holds the handler as a raw pointer, so the context keeps it alive; an empty name
  // makes an anonymous function.
  context->KeepHandler(handler);
  const std::string utf8 = name.ToString();
  return jsc_value_new_function_variadic(context->js(), utf8.empty() ? nullptr : utf8.c_str(),
                                         G_CALLBACK(Dispatch), *record, DeleteRecord,
                                         JSC_TYPE_VALUE);
}
