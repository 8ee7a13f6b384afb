/*
 * Keeps one PageBrowser per web page of this process, found by the page's id, each with a
 * PageFrame and script context per frame. WebKit's window-object-cleared signal drives
 * OnWindowObjectCleared, which makes or reuses the frame's entry, wraps its context, hooks the
 * window's load and error events and the optional cookie and window.open reports, then calls the
 * program's load and context handlers. Weak references on the page and on each frame tear entries
 * down when WebKit drops them, releasing contexts before OnBrowserDestroyed. Messages from the
 * browser process arrive in OnMessage; Reload and SendProcessMessage send to the view, posting to
 * the renderer thread when called elsewhere.
 */
#include "libcef/engine/renderer/page_browser.h"

#include <jsc/jsc.h>

#include <utility>
#include <vector>

#include "include/base/cef_logging.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "libcef/engine/common/message.h"
#include "libcef/engine/common/wire.h"
#include "libcef/engine/renderer/cookie_writes.h"
#include "libcef/engine/renderer/page_frame.h"
#include "libcef/engine/renderer/renderer_state.h"
#include "libcef/engine/renderer/window_opens.h"
#include "libcef/v8/v8_internal.h"

namespace cef_engine {
namespace {

// Live browsers by page id, stored as raw pointers, each holding the reference ForPage adds and
// OnPageGone drops. The map is allocated once and never deleted, so no destructor runs at exit.
std::map<uint64_t, PageBrowser*>& Pages() {
  static auto* pages = new std::map<uint64_t, PageBrowser*>();
  return *pages;
}

// Bound to each listener function and freed by its destroy notify; it holds ids, not pointers, so
// a listener that fires after its page is gone finds nothing through FromId.
struct FrameKey {
  uint64_t page_id;
  uint64_t frame_id;
};

// Called by the window's "load" listener.
void OnWindowLoad(gpointer data) {
  const auto* key = static_cast<const FrameKey*>(data);
  if (CefRefPtr<PageBrowser> browser = PageBrowser::FromId(key->page_id)) {
    browser->OnFrameLoaded(key->frame_id);
  }
}

// A string property of `object`, or "" when it has none.
std::string StringProperty(JSCValue* object, const char* name) {
  // A non-object, such as an ErrorEvent whose error is undefined, gives "".
  if (!jsc_value_is_object(object)) return std::string();
  JSCValue* value = jsc_value_object_get_property(object, name);
  // Only string values are read; a number or object under that name counts as absent.
  char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  std::string result = text ? text : "";
  g_free(text);
  g_object_unref(value);
  return result;
}

// Called by the window's "error" listener with the ErrorEvent: the thrown
// Error's name and message when it is one, else the event's own message.
void OnWindowError(JSCValue* event, gpointer data) {
  const auto* key = static_cast<const FrameKey*>(data);
  CefRefPtr<PageBrowser> browser = PageBrowser::FromId(key->page_id);
  if (!browser || !jsc_value_is_object(event)) return;
  JSCValue* error = jsc_value_object_get_property(event, "error");
  std::string name = StringProperty(error, "name");
  std::string message = StringProperty(error, "message");
  g_object_unref(error);
  // With no name, the thrown value was not an Error-like object (a thrown string, say), so the
  // generic name "Error" is paired with the event's own message text.
  if (name.empty()) {
    name = "Error";
    message = StringProperty(event, "message");
  }
  browser->OnUncaughtError(key->frame_id, name, message);
}

void AddWindowListener(JSCContext* context, JSCValue* global, const char* event,
                       JSCValue* listener) {
  // A throw from addEventListener is cleared so it does not linger in the context. The listener's
  // reference from jsc_value_new_function is dropped here; the window's listener list keeps the
  // function alive from then on.
  JSCValue* result = jsc_value_object_invoke_method(global, "addEventListener", G_TYPE_STRING,
                                                    event, JSC_TYPE_VALUE, listener, G_TYPE_NONE);
  if (result) g_object_unref(result);
  jsc_context_clear_exception(context);
  g_object_unref(listener);
}

// Listens for the window's "load" and "error" events without putting
// anything the page could see on the window.
void ListenForWindowEvents(JSCContext* context, uint64_t page_id, uint64_t frame_id) {
  // Each listener gets its own FrameKey, deleted when that function is collected.
  auto free_key = [](gpointer p) { delete static_cast<FrameKey*>(p); };
  JSCValue* global = jsc_context_get_global_object(context);
  AddWindowListener(
      context, global, "load",
      jsc_value_new_function(context, nullptr, G_CALLBACK(OnWindowLoad),
                             new FrameKey{page_id, frame_id}, free_key, G_TYPE_NONE, 0));
  // The error listener is declared with one argument, the ErrorEvent.
  AddWindowListener(context, global, "error",
                    jsc_value_new_function(context, nullptr, G_CALLBACK(OnWindowError),
                                           new FrameKey{page_id, frame_id}, free_key, G_TYPE_NONE,
                                           1, JSC_TYPE_VALUE));
  g_object_unref(global);
}

// The HTTP status of the frame's document as the page's timing knows it; 0
// when it does not.
int DocumentStatus(JSCContext* context) {
  // The try gives 0 instead of throwing when the timing API or its navigation entry is missing; a
  // missing or non-numeric responseStatus also gives 0.
  JSCValue* status = jsc_context_evaluate(
      context,
      "(function(){try{var e=performance.getEntriesByType('navigation')[0];"
      "return e&&typeof e.responseStatus=='number'?e.responseStatus:0;}catch(x){return 0;}})()",
      -1);
  jsc_context_clear_exception(context);
  const int code = status && jsc_value_is_number(status) ? jsc_value_to_int32(status) : 0;
  if (status) g_object_unref(status);
  return code;
}

// The origin of the document of `context` as the engine serialises it
// ("null" when opaque). Read before any of the document's scripts runs, it is
// the engine's own value; "null" when it cannot be read.
std::string DocumentOrigin(JSCContext* context) {
  // A failed read or a non-string result gives "null"; the exception is cleared either way.
  JSCValue* origin = jsc_context_evaluate(context, "self.origin", -1);
  jsc_context_clear_exception(context);
  char* text = origin && jsc_value_is_string(origin) ? jsc_value_to_string(origin) : nullptr;
  std::string result = text ? text : "null";
  g_free(text);
  if (origin) g_object_unref(origin);
  return result;
}

}  // namespace

// The first call for a page makes its browser and calls OnBrowserCreated; later calls only look it
// up. The extra reference belongs to the map, so the browser lives until OnPageGone even when no
// caller holds it.
CefRefPtr<PageBrowser> PageBrowser::ForPage(WebKitWebPage* page) {
  CEF_REQUIRE_RENDERER_THREAD();
  const uint64_t id = webkit_web_page_get_id(page);
  auto found = Pages().find(id);
  if (found != Pages().end()) return found->second;
  CefRefPtr<PageBrowser> browser = new PageBrowser(page, id);
  browser->AddRef();  // held by the page until it goes
  Pages()[id] = browser.get();
  // The weak notify's data is the page id, not the browser, so OnPageGone looks the browser up
  // again.
  g_object_weak_ref(G_OBJECT(page), OnPageGone, reinterpret_cast<gpointer>(id));
  if (CefRefPtr<CefRenderProcessHandler> h = GetRendererState().handler)
    h->OnBrowserCreated(browser);
  return browser;
}

// Null for unknown or already removed pages, which lets listeners that outlive their page do
// nothing.
CefRefPtr<PageBrowser> PageBrowser::FromId(uint64_t page_id) {
  CEF_REQUIRE_RENDERER_THREAD();
  auto found = Pages().find(page_id);
  return found == Pages().end() ? nullptr : found->second;
}

PageBrowser::PageBrowser(WebKitWebPage* page, uint64_t page_id) : page_id_(page_id) {
  // A weak reference, so the browser never keeps the page alive, and page() turns null once the
  // page is finalized.
  g_weak_ref_init(&page_, page);
}

PageBrowser::~PageBrowser() { g_weak_ref_clear(&page_); }

WebKitWebPage* PageBrowser::page() const {
  // g_weak_ref_get hands back a new reference, dropped at once; callers get a borrowed pointer.
  auto* page = static_cast<WebKitWebPage*>(g_weak_ref_get(const_cast<GWeakRef*>(&page_)));
  if (page) g_object_unref(page);  // the page's own references keep it alive here
  return page;
}

// Runs as the page is finalized. The entry is erased before Destroy, so FromId no longer finds the
// browser while handlers run; Release drops the map's reference last and may delete it. A notice
// for an id not in the map does nothing.
void PageBrowser::OnPageGone(gpointer data, GObject*) {
  const uint64_t id = reinterpret_cast<uint64_t>(data);
  auto found = Pages().find(id);
  if (found == Pages().end()) return;
  PageBrowser* browser = found->second;
  Pages().erase(found);
  browser->Destroy();
  browser->Release();
}

void PageBrowser::Destroy() {
  // Keeps the browser alive through the handler calls below.
  CefRefPtr<PageBrowser> self(this);
  // Each frame's OnContextReleased comes before OnBrowserDestroyed.
  for (auto& entry : frames_) ReleaseContext(entry.second);
  frames_.clear();
  if (CefRefPtr<CefRenderProcessHandler> h = GetRendererState().handler)
    h->OnBrowserDestroyed(this);
}

// Heap-allocated per frame for its weak notify, and deleted at the end of OnFrameGone.
struct FrameGoneKey {
  uint64_t page_id;
  uint64_t frame_id;
};

void PageBrowser::OnFrameGone(gpointer data, GObject*) {
  auto* key = static_cast<FrameGoneKey*>(data);
  // When the page went first, Destroy has already released the frames, and only the key is freed.
  CefRefPtr<PageBrowser> browser = FromId(key->page_id);
  if (browser) {
    auto found = browser->frames_.find(key->frame_id);
    if (found != browser->frames_.end()) {
      // The entry is copied and erased before ReleaseContext, so the handler it calls no longer
      // finds the frame in frames_.
      FrameEntry entry = found->second;
      browser->frames_.erase(found);
      browser->ReleaseContext(entry);
    }
  }
  delete key;
}

void PageBrowser::ReleaseContext(FrameEntry& entry) {
  // Does nothing when the context is already released, so each context is released at most once;
  // the field is cleared before the handler runs.
  if (!entry.context) return;
  CefRefPtr<CefV8Context> context = entry.context;
  entry.context = nullptr;
  if (CefRefPtr<CefRenderProcessHandler> h = GetRendererState().handler) {
    h->OnContextReleased(this, entry.frame, context);
  }
  cef_v8_internal::ReleaseContext(context);
}

uint64_t PageBrowser::FindParentId(WebKitFrame* frame) {
  // The engine's frame API names no parent. The frame's "parent" window is
  // compared with the window of each known frame of the page; windows of two
  // origins may be compared, the engine refuses only reading into them. The
  // lookup may create the parent's window, announcing that frame first.
  JSCContext* js = webkit_frame_get_js_context(frame);
  JSCValue* parent = jsc_context_evaluate(js, "window.parent", -1);
  g_object_unref(js);
  if (!parent) return 0;
  const uint64_t frame_id = webkit_frame_get_id(frame);
  // Candidates are copied out first: asking another frame for its window can create it and reach
  // OnWindowObjectCleared, which adds to frames_ while a loop over it would still run.
  std::vector<std::pair<uint64_t, CefRefPtr<PageFrame>>> candidates;
  for (const auto& entry : frames_) {
    if (entry.first != frame_id) candidates.emplace_back(entry.first, entry.second.frame);
  }
  uint64_t parent_id = 0;
  for (const auto& [id, candidate] : candidates) {
    // Null when that engine frame is gone; otherwise a reference dropped below.
    WebKitFrame* engine_frame = candidate->TakeFrame();
    if (!engine_frame) continue;
    JSCContext* their = webkit_frame_get_js_context(engine_frame);
    // The comparison runs in the candidate's own context, where `window` is that frame's window,
    // so it is true only when `parent` is the candidate.
    JSCValue* is_own = jsc_context_evaluate(their, "(function (w) { return w === window; })", -1);
    JSCValue* same = is_own && jsc_value_is_function(is_own)
                         ? jsc_value_function_call(is_own, JSC_TYPE_VALUE, parent, G_TYPE_NONE)
                         : nullptr;
    // The first matching frame wins and ends the search.
    if (same && jsc_value_is_boolean(same) && jsc_value_to_boolean(same)) parent_id = id;
    if (same) g_object_unref(same);
    if (is_own) g_object_unref(is_own);
    g_object_unref(their);
    g_object_unref(engine_frame);
    if (parent_id) break;
  }
  g_object_unref(parent);
  return parent_id;
}

void PageBrowser::OnWindowObjectCleared(WebKitFrame* frame) {
  CEF_REQUIRE_RENDERER_THREAD();
  CefRefPtr<PageBrowser> self(this);
  const uint64_t frame_id = webkit_frame_get_id(frame);
  // Updated on every main-frame window, so GetMainFrame follows the latest main frame.
  if (webkit_frame_is_main_frame(frame)) main_frame_id_ = frame_id;
  auto found = frames_.find(frame_id);
  // A frame not yet known gets a new entry; a known one that loads a new document releases its old
  // context first, so OnContextReleased comes before the next OnContextCreated.
  if (found == frames_.end()) {
    // The parent is found while no script of this frame has run: a page
    // cannot yet have replaced its own "parent". A frame keeps its parent.
    const uint64_t parent_id = webkit_frame_is_main_frame(frame) ? 0 : FindParentId(frame);
    found =
        frames_.emplace(frame_id, FrameEntry{new PageFrame(frame, this, parent_id), nullptr}).first;
    // One weak notify per frame, attached only when its entry is made.
    g_object_weak_ref(G_OBJECT(frame), OnFrameGone, new FrameGoneKey{page_id_, frame_id});
  } else {
    ReleaseContext(found->second);
  }
  CefRefPtr<PageFrame> cef_frame = found->second.frame;

  JSCContext* js = webkit_frame_get_js_context(frame);
  // Read here, before any of the document's scripts runs, as DocumentOrigin requires.
  cef_frame->set_security_origin(DocumentOrigin(js));
  CefRefPtr<CefV8Context> context = cef_v8_internal::WrapContext(js, this, cef_frame.get());
  found->second.context = context;
  ListenForWindowEvents(js, page_id_, frame_id);
  CefRefPtr<CefRenderProcessHandler> handler = GetRendererState().handler;
  // Both reports are installed before the frame's scripts run, as they require, and only for
  // frames the handler picks.
  if (handler && handler->ShouldReportCookieWrites(this, cef_frame.get())) {
    ReportCookieWrites(js, page_id_);
  }
  if (handler && handler->ShouldReportWindowOpens(this, cef_frame.get())) {
    ReportWindowOpens(js, page_id_, cef_frame->GetURL().ToString());
  }
  g_object_unref(js);

  // Every new window object counts as a load start, always reported with TT_EXPLICIT.
  if (CefRefPtr<CefLoadHandler> load = RendererLoadHandler()) {
    load->OnLoadStart(this, cef_frame.get(), TT_EXPLICIT);
  }
  if (CefRefPtr<CefRenderProcessHandler> h = handler) {
    // Enter and Exit bracket the handler so its script calls run in the new context.
    context->Enter();
    h->OnContextCreated(this, cef_frame.get(), context);
    context->Exit();
  }
}

void PageBrowser::OnFrameLoaded(uint64_t frame_id) {
  CEF_REQUIRE_RENDERER_THREAD();
  CefRefPtr<PageBrowser> self(this);
  CefRefPtr<PageFrame> frame = FrameById(frame_id);
  CefRefPtr<CefLoadHandler> load = RendererLoadHandler();
  // Nothing is reported for a frame already gone or when there is no load handler; a gone engine
  // frame leaves the status at 0.
  if (!frame || !load) return;
  int status = 0;
  if (WebKitFrame* engine_frame = frame->TakeFrame()) {
    JSCContext* js = webkit_frame_get_js_context(engine_frame);
    status = DocumentStatus(js);
    g_object_unref(js);
    g_object_unref(engine_frame);
  }
  load->OnLoadEnd(this, frame.get(), status);
}

void PageBrowser::OnUncaughtError(uint64_t frame_id, const std::string& name,
                                  const std::string& message) {
  CEF_REQUIRE_RENDERER_THREAD();
  CefRefPtr<PageBrowser> self(this);
  auto found = frames_.find(frame_id);
  CefRefPtr<CefRenderProcessHandler> h = GetRendererState().handler;
  // Errors are dropped for unknown frames, frames whose context was released, or when there is no
  // handler.
  if (found == frames_.end() || !found->second.context || !h) return;
  CefRefPtr<PageFrame> frame = found->second.frame;
  CefRefPtr<CefV8Context> context = found->second.context;
  WebKitFrame* engine_frame = frame->TakeFrame();
  if (!engine_frame) return;
  JSCContext* js = webkit_frame_get_js_context(engine_frame);
  // A new exception is built from the name and message alone, so the stack trace passed on is that
  // of this new exception, not of the thrown one.
  JSCException* exception = jsc_exception_new_with_name(js, name.c_str(), message.c_str());
  h->OnUncaughtException(this, frame.get(), context, cef_v8_internal::WrapException(exception),
                         cef_v8_internal::WrapStackTrace(exception));
  g_object_unref(exception);
  g_object_unref(js);
  g_object_unref(engine_frame);
}

void PageBrowser::OnMainFrameLoadError(int code, const CefString& text, const CefString& url) {
  CEF_REQUIRE_RENDERER_THREAD();
  CefRefPtr<PageBrowser> self(this);
  CefRefPtr<CefLoadHandler> load = RendererLoadHandler();
  if (!load) return;
  // The main frame is the one last seen by OnWindowObjectCleared, or null when no known frame has
  // that id.
  load->OnLoadError(this, GetMainFrame(), static_cast<cef_errorcode_t>(code), text, url);
}

void PageBrowser::OnMessage(WebKitUserMessage* user_message) {
  CEF_REQUIRE_RENDERER_THREAD();
  CefRefPtr<PageBrowser> self(this);
  const char* name = webkit_user_message_get_name(user_message);
  GVariant* parameters = webkit_user_message_get_parameters(user_message);
  if (name && std::string(name) == kMsgPopup) {
    // Parameters of another shape leave not_popup_ as it was.
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) {
      gboolean popup = TRUE;
      g_variant_get(parameters, "(b)", &popup);
      not_popup_ = !popup;
    }
    return;
  }
  if (name && std::string(name) == kMsgLoadError) {
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(iss)"))) {
      gint32 code = 0;
      const gchar* text = nullptr;
      const gchar* url = nullptr;
      // "&s" borrows the strings from the variant, which the user message keeps alive during the
      // call.
      g_variant_get(parameters, "(i&s&s)", &code, &text, &url);
      OnMainFrameLoadError(code, text, url);
    }
    return;
  }
  // Other layer names are dropped, so none reaches the program's handler.
  if (name && IsLayerMessage(name)) {
    LOG(WARNING) << "unknown layer message dropped";
    return;
  }
  // Any other name is converted for the program; a null result is dropped.
  CefRefPtr<CefProcessMessage> message = MessageFromWire(name, parameters);
  CefRefPtr<CefRenderProcessHandler> h = GetRendererState().handler;
  if (message && h) h->OnProcessMessageReceived(this, PID_BROWSER, message);
}

CefRefPtr<PageFrame> PageBrowser::FrameById(uint64_t frame_id) {
  CEF_REQUIRE_RENDERER_THREAD();
  auto found = frames_.find(frame_id);
  return found == frames_.end() ? nullptr : found->second.frame;
}

CefRefPtr<CefFrame> PageBrowser::GetMainFrame() { return FrameById(main_frame_id_).get(); }

void PageBrowser::Reload() {
  // Any thread: the work is posted to the renderer thread.
  if (!CefCurrentlyOn(TID_RENDERER)) {
    CefRefPtr<PageBrowser> self(this);
    // The captured reference keeps the browser alive until the posted task runs.
    CefPostTask(TID_RENDERER, [self] { self->Reload(); });
    return;
  }
  WebKitWebPage* p = page();
  if (!p) return;
  // Navigation belongs to the browser process.
  webkit_web_page_send_message_to_view(p, webkit_user_message_new(kMsgReload, nullptr), nullptr,
                                       nullptr, nullptr);
}

bool PageBrowser::SendProcessMessage(CefProcessId target_process,
                                     CefRefPtr<CefProcessMessage> message) {
  CEF_REQUIRE_RENDERER_THREAD();
  // Only the browser process can be reached; any other target, or a null message, gives false
  // without sending.
  if (target_process != PID_BROWSER || !message) return false;
  const std::string name = message->GetName().ToString();
  // Sinking the floating variant keeps it alive until send runs, possibly later on the renderer
  // thread; send's unref balances it.
  GVariant* parameters = g_variant_ref_sink(MessageParameters(message));
  CefRefPtr<PageBrowser> self(this);
  auto send = [self, name, parameters] {
    if (WebKitWebPage* p = self->page()) {
      webkit_web_page_send_message_to_view(p, webkit_user_message_new(name.c_str(), parameters),
                                           nullptr, nullptr, nullptr);
    }
    g_variant_unref(parameters);
  };
  if (CefCurrentlyOn(TID_RENDERER)) {
    send();
    return true;
  }
  // From other threads the answer says whether the task was posted, not whether the message was
  // delivered.
  return CefPostTask(TID_RENDERER, send);
}

}  // namespace cef_engine
