// A web-extension module for tests of the program: it gives every page
// `e2eSendSwitchToDb()`, which sends the browser "msg_switch_to_db" as the
// renderer's own messages travel. No renderer function sends that message,
// so a page of the program cannot send it otherwise.
#include <webkit2/webkit-web-extension.h>

namespace {

void SendSwitchToDb(gpointer page) {
  webkit_web_page_send_message_to_view(WEBKIT_WEB_PAGE(page),
                                       webkit_user_message_new("msg_switch_to_db", nullptr),
                                       nullptr, nullptr, nullptr);
}

void OnWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                           gpointer) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* function = jsc_value_new_function(
      context, "e2eSendSwitchToDb", G_CALLBACK(SendSwitchToDb), page, nullptr, G_TYPE_NONE, 0);
  jsc_context_set_value(context, "e2eSendSwitchToDb", function);
  g_object_unref(function);
  g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(OnWindowObjectCleared), nullptr);
}
