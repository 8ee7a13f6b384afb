/*
 * Implements the renderer's frame on top of a weakly held engine frame: each call takes a strong
 * reference with TakeFrame, does its work and drops it, or does nothing once the frame is gone.
 * The parent and the browser are found again by identifier through PageBrowser::FromId and
 * FrameById instead of being held. Script runs in the frame's JavaScriptCore context, and LoadURL
 * is itself such a script run.
 */
#include "libcef/engine/renderer/page_frame.h"

#include <jsc/jsc.h>

#include "include/base/cef_logging.h"
#include "include/cef_parser.h"
#include "libcef/engine/renderer/page_browser.h"
#include "libcef/v8/v8_internal.h"

namespace cef_engine {

PageFrame::PageFrame(WebKitFrame* frame, CefRefPtr<PageBrowser> browser, uint64_t parent_id)
    : id_(webkit_frame_get_id(frame)),
      is_main_(webkit_frame_is_main_frame(frame)),
      parent_id_(is_main_ ? 0 : parent_id),
      page_id_(static_cast<uint64_t>(browser->GetIdentifier())) {
  g_weak_ref_init(&frame_, frame);
}

PageFrame::~PageFrame() { g_weak_ref_clear(&frame_); }

WebKitFrame* PageFrame::TakeFrame() { return static_cast<WebKitFrame*>(g_weak_ref_get(&frame_)); }

bool PageFrame::IsValid() {
  WebKitFrame* frame = TakeFrame();
  if (!frame) return false;
  g_object_unref(frame);
  return true;
}

void PageFrame::ExecuteJavaScript(const CefString& code, const CefString& script_url,
                                  int start_line) {
  WebKitFrame* frame = TakeFrame();
  if (!frame) return;
  JSCContext* context = webkit_frame_get_js_context(frame);
  const std::string source = code.ToString();
  const std::string url = script_url.ToString();
  // A start_line of 0 or below is sent as 1.
  JSCValue* result = jsc_context_evaluate_with_source_uri(
      context, source.c_str(), static_cast<gssize>(source.size()), url.c_str(),
      start_line > 0 ? static_cast<guint>(start_line) : 1);
  // A thrown exception is only logged and then cleared from the context; the caller learns nothing
  // of it, and the result is dropped either way.
  if (JSCException* exception = jsc_context_get_exception(context)) {
    LOG(WARNING) << "script run in frame " << id_
                 << " threw: " << jsc_exception_get_message(exception);
    jsc_context_clear_exception(context);
  }
  if (result) g_object_unref(result);
  g_object_unref(context);
  g_object_unref(frame);
}

CefString PageFrame::GetURL() {
  WebKitFrame* frame = TakeFrame();
  if (!frame) return CefString();
  const gchar* uri = webkit_frame_get_uri(frame);
  CefString url(uri ? uri : "");
  g_object_unref(frame);
  return url;
}

CefRefPtr<CefFrame> PageFrame::GetParent() {
  if (!parent_id_) return nullptr;
  CefRefPtr<PageBrowser> browser = PageBrowser::FromId(page_id_);
  return browser ? browser->FrameById(parent_id_).get() : nullptr;
}

CefRefPtr<CefBrowser> PageFrame::GetBrowser() { return PageBrowser::FromId(page_id_).get(); }

void PageFrame::LoadURL(const CefString& url) {
  // The frame navigates itself, as a page script would.
  CefRefPtr<CefValue> literal = CefValue::Create();
  literal->SetString(url);
  // The URL goes in as a JSON string literal, so quotes and backslashes in it are escaped: a"b
  // becomes "a\"b" and cannot end the literal early.
  ExecuteJavaScript("location.href = " + CefWriteJSON(literal, JSON_WRITER_DEFAULT).ToString(),
                    CefString(), 1);
}

CefRefPtr<CefV8Context> PageFrame::GetV8Context() {
  WebKitFrame* frame = TakeFrame();
  if (!frame) return nullptr;
  JSCContext* context = webkit_frame_get_js_context(frame);
  // The frame's context reference is dropped right after the lookup; what FindContext returns is
  // passed on as it is.
  CefRefPtr<CefV8Context> found = cef_v8_internal::FindContext(context);
  g_object_unref(context);
  g_object_unref(frame);
  return found;
}

}  // namespace cef_engine
