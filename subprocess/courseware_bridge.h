#ifndef SUBPROCESS_COURSEWARE_BRIDGE_H_
#define SUBPROCESS_COURSEWARE_BRIDGE_H_

#include <map>
#include <string>

#include "include/cef_browser.h"
#include "include/cef_v8.h"

// The host side of the outside courseware page that runs in a frame of the
// classroom page: its ready notice, and the calls the classroom page orders
// into it. Each browser has its own courseware frame (CoursewareFrameOf): a
// call reaches the container of the page that made it. Renderer main thread
// only.

// Page values stored by name through NaBridge.cmd("setCallback", name, value),
// process-wide. A name keeps the value set last; nothing is removed.
class NamedCallbackMap {
 public:
  static NamedCallbackMap& Instance();

  void Set(const std::string& name, CefRefPtr<CefV8Value> value);
  // The value stored under `name`, or none.
  CefRefPtr<CefV8Value> Find(const std::string& name) const;

  void ClearForTesting() { values_.clear(); }

 private:
  std::map<std::string, CefRefPtr<CefV8Value>> values_;
};

// dcwNativeInterface.setDCWContainerReady, called by a page of `browser`:
// reports whether that browser has a courseware frame and posts
// onSetDCWContainerReady to the renderer thread, so the answer comes after
// the page's call has returned.
void SetDCWContainerReady(CefRefPtr<CefBrowser> browser);

// The ready answer: "setWebviewReady('electron')" in the courseware frame of
// `browser` when it has one, then the classroom page's
// "initDynamicCourceware" callback, called inside CallbackContext. Reports
// which of the two it lacked ("bridge_onSetDCWContainerReady_fail_1" /
// "_fail_2").
void onSetDCWContainerReady(CefRefPtr<CefBrowser> browser);

// The calls into the courseware page (jsInterface) on behalf of a page of
// `browser`, each run as a script in that browser's courseware frame and
// skipped while it has none.
//
// openDynamicSlide('a1', 'a2', 2, true, '1v1', ['a3']), each text written as
// the body of its single-quoted string literal; whatever it throws is reported by the
// courseware page through NaBridge.sc("js_dcw_error", e).
void CoursewareOpenDynamicSlide(const CefRefPtr<CefBrowser>& browser, const std::string& a1,
                                const std::string& a2, const std::string& a3);
// statusSet / retrieveStatus / broadcastEvent(argument). `argument` must be
// one JSON value: it is re-written by the JSON writer before it goes into the
// script, so page text never runs as code in the courseware frame. Other text
// is refused with a debug line. retrieveStatus and broadcastEvent are
// reported whether or not anything ran.
void CoursewareStatusSet(const CefRefPtr<CefBrowser>& browser, const std::string& argument);
void CoursewareRetrieveStatus(const CefRefPtr<CefBrowser>& browser, const std::string& argument);
void CoursewareBroadcastEvent(const CefRefPtr<CefBrowser>& browser, const std::string& argument);

#endif  // SUBPROCESS_COURSEWARE_BRIDGE_H_
