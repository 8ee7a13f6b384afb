// Renderer half of the bridge benchmark. Every main frame gets, side by side:
//   layerAdd / rawValueAdd /        - a synchronous native add: through the
//   rawAdd / capiAdd                  layer; as a JSC function taking script
//                                     values (what a native function taking
//                                     any arguments needs, as the layer's
//                                     must); as a JSC function with typed
//                                     int parameters; through JSC's C API;
//   layerRoundTrips / rawRoundTrips - n request/answer trips to the browser,
//                                     through the layer's process messages
//                                     and as WebKit user messages with reply;
//   report(name, ms)                - hands a page-timed result to the browser.
#include <JavaScriptCore/JavaScript.h>
#include <jsc/jsc.h>
#include <webkit2/webkit-web-extension.h>

#include "include/cef_app.h"
#include "include/cef_v8.h"
#include "libcef/engine/common/subprocess.h"

namespace {

void SendResult(CefRefPtr<CefBrowser> browser, const std::string& name, double micros) {
  CefRefPtr<CefProcessMessage> done = CefProcessMessage::Create("bench-done");
  done->GetArgumentList()->SetString(0, name);
  done->GetArgumentList()->SetDouble(1, micros);
  browser->SendProcessMessage(PID_BROWSER, done);
}

class BenchRendererApp : public CefApp, public CefRenderProcessHandler, public CefV8Handler {
 public:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override {
    if (!frame->IsMain()) return;
    browser_ = browser;
    CefRefPtr<CefV8Value> global = context->GetGlobal();
    for (const char* name : {"layerAdd", "layerRoundTrips", "report"}) {
      global->SetValue(name, CefV8Value::CreateFunction(name, this), V8_PROPERTY_ATTRIBUTE_NONE);
    }
  }

  bool Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& args,
               CefRefPtr<CefV8Value>& retval, CefString&) override {
    if (name == "layerAdd" && args.size() == 2) {
      retval = CefV8Value::CreateInt(args[0]->GetIntValue() + args[1]->GetIntValue());
    } else if (name == "layerRoundTrips" && args.size() == 1) {
      remaining_ = args[0]->GetIntValue();
      start_ = g_get_monotonic_time();
      SendPing();
    } else if (name == "report" && args.size() == 2) {
      SendResult(browser_, args[0]->GetStringValue(), args[1]->GetDoubleValue() * 1000.0);
    }
    return true;
  }

  bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    if (message->GetName() != "pong") return false;
    if (--remaining_ > 0) {
      SendPing();
    } else {
      SendResult(browser_, "layer-round-trip",
                 static_cast<double>(g_get_monotonic_time() - start_));
    }
    return true;
  }

 private:
  void SendPing() {
    CefRefPtr<CefProcessMessage> ping = CefProcessMessage::Create("ping");
    ping->GetArgumentList()->SetInt(0, remaining_);
    browser_->SendProcessMessage(PID_BROWSER, ping);
  }

  CefRefPtr<CefBrowser> browser_;
  int remaining_ = 0;
  gint64 start_ = 0;

  IMPLEMENT_REFCOUNTING(BenchRendererApp);
};

// The reference: the same work written directly against WebKit and JSC.
struct RawLoop {
  WebKitWebPage* page;
  int remaining;
  gint64 start;
};

int RawAdd(int a, int b) { return a + b; }

// The same add taking and giving script values, as any function that must
// accept whatever the page passes has to.
JSCValue* RawValueAdd(GPtrArray* args, gpointer) {
  JSCContext* context = jsc_context_get_current();
  if (args->len != 2) return jsc_value_new_undefined(context);
  const int a = jsc_value_to_int32(static_cast<JSCValue*>(g_ptr_array_index(args, 0)));
  const int b = jsc_value_to_int32(static_cast<JSCValue*>(g_ptr_array_index(args, 1)));
  return jsc_value_new_number(context, a + b);
}

// The same add as a C API callback.
JSValueRef CApiAdd(JSContextRef context, JSObjectRef, JSObjectRef, size_t argc,
                   const JSValueRef argv[], JSValueRef* exception) {
  if (argc != 2) return JSValueMakeUndefined(context);
  const int a = static_cast<int>(JSValueToNumber(context, argv[0], exception));
  const int b = static_cast<int>(JSValueToNumber(context, argv[1], exception));
  return JSValueMakeNumber(context, a + b);
}

void BindCApiAdd(WebKitFrame* frame) {
  // The frame's C API context is reachable only through the old accessor.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSGlobalContextRef context = webkit_frame_get_javascript_global_context(frame);
  G_GNUC_END_IGNORE_DEPRECATIONS
  JSStringRef name = JSStringCreateWithUTF8CString("capiAdd");
  JSObjectRef add = JSObjectMakeFunctionWithCallback(context, name, CApiAdd);
  JSObjectSetProperty(context, JSContextGetGlobalObject(context), name, add,
                      kJSPropertyAttributeNone, nullptr);
  JSStringRelease(name);
}

void SendRawPing(RawLoop* loop);

void OnRawReply(GObject* source, GAsyncResult* result, gpointer data) {
  auto* loop = static_cast<RawLoop*>(data);
  WebKitUserMessage* reply =
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, nullptr);
  if (reply) g_object_unref(reply);
  if (--loop->remaining > 0) {
    SendRawPing(loop);
    return;
  }
  const double micros = static_cast<double>(g_get_monotonic_time() - loop->start);
  webkit_web_page_send_message_to_view(
      loop->page, webkit_user_message_new("raw-done", g_variant_new_double(micros)), nullptr,
      nullptr, nullptr);
  delete loop;
}

void SendRawPing(RawLoop* loop) {
  webkit_web_page_send_message_to_view(
      loop->page, webkit_user_message_new("raw-ping", g_variant_new_int32(loop->remaining)),
      nullptr, OnRawReply, loop);
}

void RawRoundTrips(int n, gpointer page) {
  SendRawPing(new RawLoop{WEBKIT_WEB_PAGE(page), n, g_get_monotonic_time()});
}

void BindRaw(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  JSCContext* context = webkit_frame_get_js_context(frame);
  JSCValue* add = jsc_value_new_function(context, "rawAdd", G_CALLBACK(RawAdd), nullptr, nullptr,
                                         G_TYPE_INT, 2, G_TYPE_INT, G_TYPE_INT);
  jsc_context_set_value(context, "rawAdd", add);
  JSCValue* value_add = jsc_value_new_function_variadic(
      context, "rawValueAdd", G_CALLBACK(RawValueAdd), nullptr, nullptr, JSC_TYPE_VALUE);
  jsc_context_set_value(context, "rawValueAdd", value_add);
  g_object_unref(value_add);
  JSCValue* trips = jsc_value_new_function(context, "rawRoundTrips", G_CALLBACK(RawRoundTrips),
                                           page, nullptr, G_TYPE_NONE, 1, G_TYPE_INT);
  jsc_context_set_value(context, "rawRoundTrips", trips);
  g_object_unref(add);
  g_object_unref(trips);
  g_object_unref(context);
  BindCApiAdd(frame);
}

}  // namespace

int CefSubprocessEntry(int argc, char* argv[]) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(BindRaw),
                   nullptr);
  CefMainArgs args(argc, argv);
  return CefExecuteProcess(args, new BenchRendererApp(), nullptr);
}
