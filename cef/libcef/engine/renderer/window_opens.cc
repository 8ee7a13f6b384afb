#include "libcef/engine/renderer/window_opens.h"

#include <webkit2/webkit-web-extension.h>

#include "include/wrapper/cef_helpers.h"
#include "libcef/engine/common/wire.h"
#include "libcef/engine/renderer/page_browser.h"

namespace cef_engine {
namespace {

// Puts a function in place of the window's own open that reports the URL
// asked for, calls the engine's open at once (the engine sends its request
// for the new browser, if any, before the call returns), then reports that
// the call returned. The URL argument is converted to text once, as the
// engine's own would convert it, and handed on as that text; an empty one
// stays empty, as the engine's request for a blank window names it. What
// the page's scripts could replace later (Reflect.apply, URL, the getters
// used) is taken before any of them runs; what open does stays the
// engine's.
constexpr char kWrapOpen[] = R"JS((function (ask, ended) {
  'use strict';
  var own = null;
  for (var o = window; o && !own; o = Object.getPrototypeOf(o))
    own = Object.getOwnPropertyDescriptor(o, 'open');
  if (!own || typeof own.value !== 'function' || !own.configurable) return;
  var open = own.value;
  var apply = Reflect.apply;
  var slice = Array.prototype.slice;
  var text = String;
  var Url = URL;
  var href = Object.getOwnPropertyDescriptor(Url.prototype, 'href').get;
  var base = Object.getOwnPropertyDescriptor(Node.prototype, 'baseURI').get;
  var doc = document;
  var self = window;
  var wrapped = {
    open() {
      var args = apply(slice, arguments, []);
      var url = args.length && args[0] !== undefined ? args[0] : '';
      var serial = 0;
      if (typeof url !== 'symbol') {
        url = text(url);
        if (args.length) args[0] = url;
        var target = null;
        try {
          target = url === '' ? '' : apply(href, new Url(url, apply(base, doc, [])), []);
        } catch (e) {
          target = null;
        }
        if (target !== null) serial = ask(target);
      }
      try {
        return apply(open, this === undefined || this === null ? self : this, args);
      } finally {
        if (serial) ended(serial);
      }
    }
  }.open;
  Object.defineProperty(window, 'open', {value: wrapped, writable: own.writable,
                                         enumerable: own.enumerable, configurable: true});
}))JS";

struct Asker {
  uint64_t page_id;
  std::string document_url;
};

WebKitWebPage* PageOf(const Asker& asker) {
  CefRefPtr<PageBrowser> browser = PageBrowser::FromId(asker.page_id);
  return browser ? browser->page() : nullptr;
}

// Answers the serial that names this call (never 0).
guint OnAsk(const char* target, gpointer data) {
  CEF_REQUIRE_RENDERER_THREAD();
  static guint last_serial = 0;
  const auto* asker = static_cast<const Asker*>(data);
  WebKitWebPage* page = PageOf(*asker);
  if (!page || !target) return 0;
  if (++last_serial == 0) ++last_serial;
  webkit_web_page_send_message_to_view(
      page,
      webkit_user_message_new(kMsgWindowAsked,
                              g_variant_new("(tss)", static_cast<guint64>(last_serial),
                                            asker->document_url.c_str(), target)),
      nullptr, nullptr, nullptr);
  return last_serial;
}

void OnAskEnded(guint serial, gpointer data) {
  CEF_REQUIRE_RENDERER_THREAD();
  WebKitWebPage* page = PageOf(*static_cast<const Asker*>(data));
  if (!page || serial == 0) return;
  webkit_web_page_send_message_to_view(
      page,
      webkit_user_message_new(kMsgWindowAskEnded,
                              g_variant_new("(t)", static_cast<guint64>(serial))),
      nullptr, nullptr, nullptr);
}

}  // namespace

void ReportWindowOpens(JSCContext* context, uint64_t page_id, const std::string& document_url) {
  CEF_REQUIRE_RENDERER_THREAD();
  JSCValue* wrap = jsc_context_evaluate(context, kWrapOpen, -1);
  auto free_asker = [](gpointer p) { delete static_cast<Asker*>(p); };
  JSCValue* ask =
      jsc_value_new_function(context, nullptr, G_CALLBACK(OnAsk), new Asker{page_id, document_url},
                             free_asker, G_TYPE_UINT, 1, G_TYPE_STRING);
  JSCValue* ended = jsc_value_new_function(context, nullptr, G_CALLBACK(OnAskEnded),
                                           new Asker{page_id, document_url}, free_asker,
                                           G_TYPE_NONE, 1, G_TYPE_UINT);
  JSCValue* result =
      wrap && jsc_value_is_function(wrap)
          ? jsc_value_function_call(wrap, JSC_TYPE_VALUE, ask, JSC_TYPE_VALUE, ended, G_TYPE_NONE)
          : nullptr;
  jsc_context_clear_exception(context);
  if (result) g_object_unref(result);
  g_object_unref(ended);
  g_object_unref(ask);
  if (wrap) g_object_unref(wrap);
}

}  // namespace cef_engine
