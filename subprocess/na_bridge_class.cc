// NaBridge functions around entering a class and the page's kept callbacks.
#include <string>

#include "common/util/process_messages.h"
#include "subprocess/my_v8_handler.h"
#include "subprocess/na_bridge_state.h"
#include "subprocess/page_callbacks.h"
#include "subprocess/renderer_report.h"

namespace {

// PageCallback(event, value) inside CallbackContext.
void CallPageCallback(const char* event, CefRefPtr<CefV8Value> value = nullptr) {
  // The event name always comes first; `value` is appended only when given, so PageCallback gets
  // ("exitClassRoom") with one argument but ("switchToDb", text) with two.
  CefV8ValueList arguments{CefV8Value::CreateString(event)};
  if (value) arguments.push_back(value);
  // The kept reference is copied into a local before the call, so the call keeps its function even
  // if PageCallback replaces `page` while it runs.
  CefRefPtr<CefV8Value> callback = PageCallbacks().page;
  CallKeptPageCallback(callback, arguments);
}

// setOpenClassCallback sets this; until then openClass, the line switch and switchToDb/switchToNA
// return early.
bool CallbackContextSet() { return PageCallbacks().callback_context != nullptr; }

}  // namespace

// The calling context becomes CallbackContext for every kept callback (page and logout too), not
// just open_class. An empty call changes neither.
bool MyV8Handler::onCallSetOpenClassCallback(const CefString&, CefRefPtr<CefV8Value>,
                                             const CefV8ValueList& arguments,
                                             CefRefPtr<CefV8Value>&, CefString&) {
  if (arguments.empty()) return false;
  PageCallbacks().callback_context = context_;
  PageCallbacks().open_class = arguments[0];
  return false;
}

// The first argument is kept whatever its type; it only runs once setOpenClassCallback has
// recorded a context.
bool MyV8Handler::onCallSetLogoutCallback(const CefString&, CefRefPtr<CefV8Value>,
                                          const CefV8ValueList& arguments, CefRefPtr<CefV8Value>&,
                                          CefString&) {
  if (!arguments.empty()) PageCallbacks().logout = arguments[0];
  return false;
}

bool MyV8Handler::onCallSetNetErrorCallback(const CefString&, CefRefPtr<CefV8Value>,
                                            const CefV8ValueList& arguments, CefRefPtr<CefV8Value>&,
                                            CefString&) {
  if (!arguments.empty()) PageCallbacks().net_error = arguments[0];
  return false;
}

// The page callback replaced here receives every event sent through CallPageCallback.
bool MyV8Handler::onCallSetJsCallback(const CefString&, CefRefPtr<CefV8Value>,
                                      const CefV8ValueList& arguments, CefRefPtr<CefV8Value>&,
                                      CefString&) {
  if (!arguments.empty()) PageCallbacks().page = arguments[0];
  return false;
}

bool MyV8Handler::onCallopenClass(const CefString&, CefRefPtr<CefV8Value>,
                                  const CefV8ValueList& arguments, CefRefPtr<CefV8Value>&,
                                  CefString&) {
  // Calls less than two seconds after the previous one are repeats (a
  // double click); every call, the ignored ones too, moves the mark.
  const int64_t now = OpenClassNow();
  // Before the first call the mark is 0, so the gap is the whole calendar time and the first call
  // always passes.
  const int64_t since_last = now - LastOpenClassTime();
  LastOpenClassTime() = now;
  // Whole seconds decide the gap: calls at 100.9 s and 102.0 s read as 100 and 102, a gap of 2,
  // and the second passes after about one real second.
  if (since_last < 2) return false;
  // An empty call has already moved the mark, so it also holds back a real call made within two
  // seconds.
  if (arguments.empty()) return false;
  const std::string text = getStringFromCefValue(arguments[0]).ToString();
  RendererReport("bridge_V8Handler_onCallopenClass", text);
  // Without CallbackContext the call is reported but neither the page nor the browser process
  // hears of it.
  if (!CallbackContextSet()) return false;
  callOpenClass(arguments);
  // The browser process is told only after callOpenClass has run, with the first argument's text.
  SendToBrowser(CreateOnEnterClassMessage(text));
  return false;
}

bool MyV8Handler::onCallWwitchLine(const CefString&, CefRefPtr<CefV8Value>,
                                   const CefV8ValueList& arguments, CefRefPtr<CefV8Value>&,
                                   CefString&) {
  // Needs CallbackContext and two arguments; it reports only the first, calls the same
  // callOpenClass as openClass, but has no repeat guard and sends no message to the browser.
  if (!CallbackContextSet() || arguments.size() < 2) return false;
  RendererReport("bridge_onCallWwitchLine", getStringFromCefValue(arguments[0]).ToString());
  callOpenClass(arguments);
  return false;
}

bool MyV8Handler::onCallLogout(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&,
                               CefRefPtr<CefV8Value>&, CefString&) {
  CefRefPtr<CefV8Value> callback = PageCallbacks().logout;
  CallKeptPageCallback(callback, {});
  return false;
}

bool MyV8Handler::onCallExitClassRoom(const CefString&, CefRefPtr<CefV8Value>,
                                      const CefV8ValueList&, CefRefPtr<CefV8Value>&, CefString&) {
  // No context check here; CallKeptPageCallback does nothing while CallbackContext is unset.
  CallPageCallback("exitClassRoom");
  return false;
}

bool MyV8Handler::onCallSwitchToDb(const CefString&, CefRefPtr<CefV8Value>,
                                   const CefV8ValueList& arguments, CefRefPtr<CefV8Value>&,
                                   CefString&) {
  if (!CallbackContextSet()) return false;
  // The context is checked first, so the failure report is sent only when a context exists.
  if (arguments.empty()) {
    RendererReport("bridge_onCallSwitchToDb_fail_1", "arguments size is 0");
    return false;
  }
  const CefString text = getStringFromCefValue(arguments[0]);
  RendererReport("bridge_onCallSwitchToDb", text.ToString());
  // The argument is turned into text and wrapped again, so the page callback gets a string
  // whatever type the page passed.
  CallPageCallback("switchToDb", CefV8Value::CreateString(text));
  return false;
}

bool MyV8Handler::onCallSwitchToNA(const CefString&, CefRefPtr<CefV8Value>,
                                   const CefV8ValueList& arguments, CefRefPtr<CefV8Value>&,
                                   CefString&) {
  // Both checks are folded together, so an empty call is not reported, unlike switchToDb.
  if (arguments.empty() || !CallbackContextSet()) return false;
  const CefString text = getStringFromCefValue(arguments[0]);
  RendererReport("bridge_onCallSwitchToNA", text.ToString());
  CallPageCallback("switchToNA", CefV8Value::CreateString(text));
  return false;
}

bool MyV8Handler::onCallSwitchToH5Class(const CefString&, CefRefPtr<CefV8Value>,
                                        const CefV8ValueList& arguments, CefRefPtr<CefV8Value>&,
                                        CefString&) {
  if (arguments.empty()) return false;
  // The first argument is passed on as it is, without conversion, a context check or a report.
  CallPageCallback("switchToH5Class", arguments[0]);
  return false;
}
