// The bridge handler's side of the courseware page's ipcRenderer object.
#include "subprocess/courseware_signal.h"
#include "subprocess/my_v8_handler.h"

bool MyV8Handler::onSendToHost(const CefString&, CefRefPtr<CefV8Value>,
                               const CefV8ValueList& arguments, CefRefPtr<CefV8Value>&,
                               CefString&) {
  SendCoursewareSignal(arguments);
  return false;
}
