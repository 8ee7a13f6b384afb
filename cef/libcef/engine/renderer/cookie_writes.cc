#include "libcef/engine/renderer/cookie_writes.h"

#include <webkit2/webkit-web-extension.h>

#include "include/wrapper/cef_helpers.h"
#include "libcef/engine/common/wire.h"
#include "libcef/engine/renderer/page_browser.h"

namespace cef_engine {
namespace {

// Puts a setter in place of the document's own that calls it, then
// `report`. What the page's scripts could replace later (Reflect.apply, the
// prototype's descriptor) is taken before any of them runs; the getter,
// and what the setter does, stay the engine's.
constexpr char kWrapCookieSetter[] = R"JS((function (report) {
  'use strict';
  var proto = Document.prototype;
  var own = Object.getOwnPropertyDescriptor(proto, 'cookie');
  if (!own || !own.set || !own.configurable) return;
  var set = own.set;
  var apply = Reflect.apply;
  var wrapped = Object.getOwnPropertyDescriptor({
    set cookie(value) {
      apply(set, this, [value]);
      report();
    }
  }, 'cookie').set;
  Object.defineProperty(proto, 'cookie',
                        {get: own.get, set: wrapped, enumerable: own.enumerable,
                         configurable: true});
}))JS";

void OnCookieWritten(gpointer data) {
  CEF_REQUIRE_RENDERER_THREAD();
  CefRefPtr<PageBrowser> browser = PageBrowser::FromId(*static_cast<const uint64_t*>(data));
  WebKitWebPage* page = browser ? browser->page() : nullptr;
  if (!page) return;
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(kMsgCookiesWritten, nullptr),
                                       nullptr, nullptr, nullptr);
}

}  // namespace

void ReportCookieWrites(JSCContext* context, uint64_t page_id) {
  CEF_REQUIRE_RENDERER_THREAD();
  JSCValue* wrap = jsc_context_evaluate(context, kWrapCookieSetter, -1);
  JSCValue* report = jsc_value_new_function(
      context, nullptr, G_CALLBACK(OnCookieWritten), new uint64_t(page_id),
      [](gpointer p) { delete static_cast<uint64_t*>(p); }, G_TYPE_NONE, 0);
  JSCValue* result = wrap && jsc_value_is_function(wrap)
                         ? jsc_value_function_call(wrap, JSC_TYPE_VALUE, report, G_TYPE_NONE)
                         : nullptr;
  jsc_context_clear_exception(context);
  if (result) g_object_unref(result);
  g_object_unref(report);
  if (wrap) g_object_unref(wrap);
}

}  // namespace cef_engine
