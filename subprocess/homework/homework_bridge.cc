// NaBridge functions of the homework: whether one is unpacked, and its
// download in the background.
#include "subprocess/homework/homework_download.h"
#include "subprocess/homework/homework_paths.h"
#include "subprocess/my_v8_handler.h"

bool MyV8Handler::onCallDownloadHomework(const CefString&, CefRefPtr<CefV8Value>,
                                         const CefV8ValueList& arguments, CefRefPtr<CefV8Value>&,
                                         CefString&) {
  if (arguments.size() < 5) return false;
  // Arguments 0 and 1 are read as the id and the URL text; 2 to 4 are handed on unchecked as the
  // progress, done and fail functions, and the download runs on its own thread.
  StartHomeworkDownload(arguments[0]->GetStringValue().ToString(),
                        arguments[1]->GetStringValue().ToString(), arguments[2], arguments[3],
                        arguments[4], context_);
  return false;
}

bool MyV8Handler::onCallGetHomeworkState(const CefString&, CefRefPtr<CefV8Value>,
                                         const CefV8ValueList& arguments,
                                         CefRefPtr<CefV8Value>& retval, CefString&) {
  if (arguments.empty()) return false;
  // The page gets the unpacked folder's path or "", and a folder that lacks its marker is deleted
  // on the way.
  retval = CefV8Value::CreateString(GetHomeworkState(arguments[0]->GetStringValue().ToString()));
  return true;
}
