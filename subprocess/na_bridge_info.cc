// NaBridge functions that answer facts, forward a line to the browser
// process, report, or open an address outside the client.
#include "common/util/machine_id.h"
#include "common/util/process_messages.h"
#include "common/util/system_info.h"
#include "subprocess/my_v8_handler.h"
#include "subprocess/open_external.h"
#include "subprocess/renderer_report.h"

// Getters set `retval` and return true; the functions that only forward something leave it unset
// and return false.
bool MyV8Handler::onCallGetMachineID(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&,
                                     CefRefPtr<CefV8Value>& retval, CefString&) {
  retval = CefV8Value::CreateString(GetMachineId());
  return true;
}

bool MyV8Handler::onCallGetOSVersion(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&,
                                     CefRefPtr<CefV8Value>& retval, CefString&) {
  retval = CefV8Value::CreateString(GetOsVersion());
  return true;
}

bool MyV8Handler::onCallGetConfig(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&,
                                  CefRefPtr<CefV8Value>& retval, CefString&) {
  retval = CefV8Value::CreateString(config_text16_);
  return true;
}

bool MyV8Handler::onCallIsWindows(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&,
                                  CefRefPtr<CefV8Value>& retval, CefString&) {
  // A constant: every call answers true.
  retval = CefV8Value::CreateBool(true);
  return true;
}

bool MyV8Handler::onCallEnableNaToZm(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&,
                                     CefRefPtr<CefV8Value>& retval, CefString&) {
  // The handler's copy of the start-up flag that RendererCore passes into each new handler.
  retval = CefV8Value::CreateBool(enable_na_to_zm_);
  return true;
}

bool MyV8Handler::onCallGetScreenWidth(const CefString&, CefRefPtr<CefV8Value>,
                                       const CefV8ValueList&, CefRefPtr<CefV8Value>& retval,
                                       CefString&) {
  retval = CefV8Value::CreateInt(GetWorkAreaWidth());
  return true;
}

bool MyV8Handler::onCallGetScreenHeight(const CefString&, CefRefPtr<CefV8Value>,
                                        const CefV8ValueList&, CefRefPtr<CefV8Value>& retval,
                                        CefString&) {
  retval = CefV8Value::CreateInt(GetWorkAreaHeight());
  return true;
}

bool MyV8Handler::onCallSetWinSize(const CefString&, CefRefPtr<CefV8Value>,
                                   const CefV8ValueList& arguments, CefRefPtr<CefV8Value>&,
                                   CefString&) {
  // Fewer than two arguments send nothing; the two integers go to CreateSetWinSizeMessage in the
  // page's order.
  if (arguments.size() < 2) return false;
  SendToBrowser(CreateSetWinSizeMessage(arguments[0]->GetIntValue(), arguments[1]->GetIntValue()));
  return false;
}

bool MyV8Handler::onCallLog(const CefString&, CefRefPtr<CefV8Value>,
                            const CefV8ValueList& arguments, CefRefPtr<CefV8Value>&, CefString&) {
  if (arguments.empty()) return false;
  // Only the first argument's string value is forwarded; further arguments are dropped.
  SendToBrowser(CreateLogToFileMessage(arguments[0]->GetStringValue().ToString()));
  return false;
}

bool MyV8Handler::onCallOnPageChange(const CefString&, CefRefPtr<CefV8Value>,
                                     const CefV8ValueList& arguments, CefRefPtr<CefV8Value>&,
                                     CefString&) {
  if (arguments.empty()) return false;
  SendToBrowser(CreateOnPageChangeMessage(arguments[0]->GetStringValue().ToString()));
  return false;
}

bool MyV8Handler::onCallOpenExternal(const CefString&, CefRefPtr<CefV8Value>,
                                     const CefV8ValueList& arguments, CefRefPtr<CefV8Value>&,
                                     CefString&) {
  if (arguments.empty()) return false;
  // OpenExternalUrl refuses all but http/https URLs with a host and mailto URLs; whether it opened
  // anything is not passed back to the page.
  OpenExternalUrl(arguments[0]->GetStringValue().ToString());
  return false;
}

bool MyV8Handler::onCallSc(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
                           CefRefPtr<CefV8Value>&, CefString&) {
  if (arguments.size() < 2) return false;
  // The first argument names the report's event, the second is its text; both are read as strings.
  RendererReport(arguments[0]->GetStringValue().ToString(),
                 arguments[1]->GetStringValue().ToString());
  return false;
}
