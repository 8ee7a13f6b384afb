// NaBridge functions that send a request and keep the page's callback for the
// browser's answer: cookies and the application update.
#include <optional>
#include <string>

#include "common/util/bridge_names.h"
#include "common/util/debug_log.h"
#include "common/util/process_messages.h"
#include "subprocess/my_v8_handler.h"
#include "subprocess/na_bridge_state.h"
#include "subprocess/pending_reply_map.h"
#include "subprocess/request_counter.h"

namespace {

// Keeps `function` for the answer `reply` to request `id`, in the context of
// the page's call, when it is a function.
void KeepForReply(std::string_view reply, int id, const CefRefPtr<CefV8Value>& function) {
  // A non-function is not kept, but the caller still sends the request, so its answer finds no
  // entry.
  if (!function->IsFunction()) return;
  // The current context is the one the page called from, not CallbackContext, so the answer runs
  // in the asking frame. The entry lasts until it is erased or that context is released.
  PendingReplies().Insert(std::string(reply), id, {CefV8Context::GetCurrentContext(), function});
}

}  // namespace

bool MyV8Handler::onCallSetCookie(const CefString&, CefRefPtr<CefV8Value>,
                                  const CefV8ValueList& arguments, CefRefPtr<CefV8Value>&,
                                  CefString&) {
  if (arguments.size() < 2) {
    DebugLog("setCookie args size < 2");
    return false;
  }
  // The id ties this message to the callback kept under kMsgSetCookie.
  const int id = TakeRequestId();
  std::optional<int> expiry;
  // Without a third argument no expiry goes into the request.
  if (arguments.size() >= 3) expiry = arguments[2]->GetIntValue();
  CefRefPtr<CefProcessMessage> message =
      CreateSetCookieRequest(id, arguments[0]->GetStringValue().ToString(),
                             arguments[1]->GetStringValue().ToString(), expiry);
  if (arguments.size() >= 4) KeepForReply(BridgeNames::kMsgSetCookie, id, arguments[3]);
  SendToBrowser(message);
  return false;
}

bool MyV8Handler::onCallGetCookie(const CefString&, CefRefPtr<CefV8Value>,
                                  const CefV8ValueList& arguments, CefRefPtr<CefV8Value>&,
                                  CefString&) {
  const int id = TakeRequestId();
  // The request is sent whether or not a callback was given.
  if (!arguments.empty()) KeepForReply(BridgeNames::kMsgGetCookie, id, arguments[0]);
  SendToBrowser(CreateGetCookieRequest(id));
  return false;
}

bool MyV8Handler::onCallClearCookie(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&,
                                    CefRefPtr<CefV8Value>&, CefString&) {
  // No callback is kept; the id is used only by the message.
  SendToBrowser(CreateClearCookieRequest(TakeRequestId()));
  return false;
}

bool MyV8Handler::onCallCheckUpdate(const CefString&, CefRefPtr<CefV8Value>,
                                    const CefV8ValueList& arguments, CefRefPtr<CefV8Value>&,
                                    CefString&) {
  // At most one check per process: once sent, later calls from any page return here, until
  // ResetNaBridgeStateForTesting.
  if (UpdateCheckSent()) return false;
  const int id = TakeRequestId();
  // Without a callback the id is used up and the next call may still send.
  if (arguments.empty()) return false;
  KeepForReply(BridgeNames::kMsgUpdateAvailable, id, arguments[0]);
  SendToBrowser(CreateUpdateCheckRequest(id));
  // Set only after sending, so a call without a callback leaves the flag clear.
  SetUpdateCheckSent();
  return false;
}

bool MyV8Handler::onCallStartUpdate(const CefString&, CefRefPtr<CefV8Value>,
                                    const CefV8ValueList& arguments, CefRefPtr<CefV8Value>&,
                                    CefString&) {
  // Taken before the argument check, so a short call still uses up an id.
  const int id = TakeRequestId();
  if (arguments.size() < 3) return false;
  std::optional<std::string> package_url;
  // A first argument that is not a string sends the request with no package URL.
  if (arguments[0]->IsString()) package_url = arguments[0]->GetStringValue().ToString();
  KeepForReply(BridgeNames::kMsgUpdateDownloadProgress, id, arguments[1]);
  // Both callbacks share one id but differ in message name, so the map holds them as two entries.
  KeepForReply(BridgeNames::kMsgUpdateDownloadResult, id, arguments[2]);
  SendToBrowser(CreateUpdateDownloadRequest(id, package_url));
  return false;
}

bool MyV8Handler::onCallCancelUpdate(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&,
                                     CefRefPtr<CefV8Value>&, CefString&) {
  DebugLog("cancelUpdate");
  // No callback is kept and the update-check flag stays set.
  SendToBrowser(CreateUpdateExitRequest(TakeRequestId()));
  return false;
}
