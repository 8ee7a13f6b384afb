#ifndef SUBPROCESS_COURSEWARE_BRIDGE_H_
#define SUBPROCESS_COURSEWARE_BRIDGE_H_

#include <map>
#include <string>

#include "include/cef_v8.h"

// The host side of the outside courseware page that runs in a frame of the
// classroom page: its ready notice, and the calls the classroom page orders
// into it. Renderer main thread only.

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

// dcwNativeInterface.setDCWContainerReady: reports whether a courseware frame
// is known and posts onSetDCWContainerReady to the renderer thread, so the
// answer comes after the page's call has returned.
void SetDCWContainerReady();

// The ready answer: "setWebviewReady('electron')" in the courseware frame
// when one is known, then the classroom page's "initDynamicCourceware"
// callback, called inside CallbackContext. Reports which of the two it
// lacked ("bridge_onSetDCWContainerReady_fail_1" / "_fail_2").
void onSetDCWContainerReady();

// The calls into the courseware page (jsInterface), each run as a script in
// the courseware frame and skipped while none is known.
//
// openDynamicSlide('a1', 'a2', 2, true, '1v1', ['a3']), each text written as
// the body of its single-quoted string literal; whatever it throws is reported by the
// courseware page through NaBridge.sc("js_dcw_error", e).
void CoursewareOpenDynamicSlide(const std::string& a1, const std::string& a2,
                                const std::string& a3);
// statusSet / retrieveStatus / broadcastEvent(argument). `argument` must be
// one JSON value: it is re-written by the JSON writer before it goes into the
// script, so page text never runs as code in the courseware frame. Other text
// is refused with a debug line. retrieveStatus and broadcastEvent are
// reported whether or not anything ran.
void CoursewareStatusSet(const std::string& argument);
void CoursewareRetrieveStatus(const std::string& argument);
void CoursewareBroadcastEvent(const std::string& argument);

#endif  // SUBPROCESS_COURSEWARE_BRIDGE_H_
