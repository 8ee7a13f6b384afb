// The renderer's receiver of the browser process's messages: answers to the
// page's requests and the browser's own notifications.
#include <string>

#include "common/util/analytics/analytics_facade.h"
#include "common/util/bridge_names.h"
#include "common/util/config.h"
#include "common/util/debug_log.h"
#include "common/util/process_messages.h"
#include "include/wrapper/cef_helpers.h"
#include "subprocess/page_callbacks.h"
#include "subprocess/pending_reply_map.h"
#include "subprocess/renderer_core.h"
#include "subprocess/renderer_report.h"
#include "subprocess/request_counter.h"

namespace client {
namespace {

using ArgumentBuilder = CefV8ValueList (*)(CefRefPtr<CefListValue> args);

// Calls the callback kept under (`name`, id [0]) inside its context with the
// arguments `build` makes there, and forgets it when `erase`. The result is
// the callback's answer when that is a boolean, else false.
bool AnswerKeptCallback(const std::string& name, CefRefPtr<CefListValue> args,
                        ArgumentBuilder build, bool erase) {
  PendingReplyMap& replies = PendingReplies();
  // An empty map answers false at once, before the id is read from the list.
  if (replies.empty()) return false;
  // The id sits at index 0 of every reply. For example, a get-cookie reply whose list starts with
  // 5 looks up the entry kept under (kMsgGetCookie, 5).
  const int id = args->GetInt(0);
  const PendingReplyMap::Entry* entry = replies.Find(name, id);
  if (!entry) return false;
  // Own references: the callback may start new requests or release things.
  CefRefPtr<CefV8Context> context = entry->context;
  CefRefPtr<CefV8Value> function = entry->function;
  bool handled = false;
  // When the context cannot be entered, the callback is not run and handled stays false. The entry
  // is still erased below when `erase` asks for it.
  if (context && context->Enter()) {
    // `build` runs only after Enter, so the V8 values it makes belong to the callback's context.
    // The function is called with no `this` object.
    CefRefPtr<CefV8Value> result = function->ExecuteFunction(nullptr, build(args));
    if (result && result->IsBool()) handled = result->GetBoolValue();
    context->Exit();
  }
  // The entry is erased by its key again rather than through `entry`, because the callback may
  // have changed the map while it ran.
  if (erase) replies.Erase(name, id);
  return handled;
}

CefV8ValueList NoArguments(CefRefPtr<CefListValue>) { return {}; }

// Index 1 holds the text. Index 0 is the id.
CefV8ValueList TextAtOne(CefRefPtr<CefListValue> args) {
  return {CefV8Value::CreateString(args->GetString(1))};
}

CefV8ValueList CookieObject(CefRefPtr<CefListValue> args) {
  CefRefPtr<CefV8Value> cookies = CefV8Value::CreateObject(nullptr, nullptr);
  // If the object cannot be made, the callback is still called, but with no arguments.
  if (!cookies) return {};
  // Each name and value pair read from the reply becomes a string property of the object.
  for (const auto& [name, value] : ReadGetCookieReply(args))
    cookies->SetValue(name, CefV8Value::CreateString(value), V8_PROPERTY_ATTRIBUTE_NONE);
  return {cookies};
}

CefV8ValueList ProgressNumbers(CefRefPtr<CefListValue> args) {
  // Indices 2 to 5 become four integers. Index 1 is the last-progress flag, which
  // onMsgUpdateDownloadProgress reads.
  return {CefV8Value::CreateInt(args->GetInt(2)), CefV8Value::CreateInt(args->GetInt(3)),
          CefV8Value::CreateInt(args->GetInt(4)), CefV8Value::CreateInt(args->GetInt(5))};
}

}  // namespace

// The five reply messages return their callback's boolean. Every other name, known or not, returns
// false.
bool RendererCore::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId,
                                            CefRefPtr<CefProcessMessage> message) {
  CEF_REQUIRE_RENDERER_THREAD();
  if (!message) return false;
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  // A missing argument list is replaced with an empty one, so the handlers below can read from it
  // without a null check.
  if (!args) args = CefListValue::Create();
  const std::string name = message->GetName().ToString();
  using B = BridgeNames;
  if (name == B::kMsgSetCookie) return onMsgSetCookie(args);
  if (name == B::kMsgGetCookie) return onMsgGetCookie(args);
  if (name == B::kMsgUpdateAvailable) return onMsgUpdateAvailable(args);
  if (name == B::kMsgUpdateDownloadProgress) return onMsgUpdateDownloadProgress(args);
  if (name == B::kMsgUpdateDownloadResult) return onMsgUpdateDownloadResult(browser, args);
  if (name == B::kMsgShowErrPage) {
    onMsgShowErrPage(args->GetString(0).ToString());
  } else if (name == B::kMsgPopUpUrl) {
    onMsgPopUpUrl(args->GetString(0).ToString());
  } else if (name == B::kMsgOpenClass) {
    onMsgOpenClass(args);
  } else if (name == B::kMsgSetCloudConfig) {
    onMsgSetCloudConfig(args);
  } else if (name == B::kMsgReloadConfig) {
    onMsgReloadConfig();
  }
  return false;
}

bool RendererCore::onMsgSetCookie(CefRefPtr<CefListValue> args) {
  return AnswerKeptCallback(std::string(BridgeNames::kMsgSetCookie), args, NoArguments, true);
}

bool RendererCore::onMsgGetCookie(CefRefPtr<CefListValue> args) {
  return AnswerKeptCallback(std::string(BridgeNames::kMsgGetCookie), args, CookieObject, true);
}

bool RendererCore::onMsgUpdateAvailable(CefRefPtr<CefListValue> args) {
  return AnswerKeptCallback(std::string(BridgeNames::kMsgUpdateAvailable), args, TextAtOne, true);
}

bool RendererCore::onMsgUpdateDownloadProgress(CefRefPtr<CefListValue> args) {
  // The progress callback stays kept until the progress marked as the last.
  return AnswerKeptCallback(std::string(BridgeNames::kMsgUpdateDownloadProgress), args,
                            ProgressNumbers, args->GetInt(1) != 0);
}

bool RendererCore::onMsgUpdateDownloadResult(CefRefPtr<CefBrowser> browser,
                                             CefRefPtr<CefListValue> args) {
  // The page's callback runs before any install request is sent. The install request takes a fresh
  // id, and no callback is kept under that id here.
  const bool handled =
      AnswerKeptCallback(std::string(BridgeNames::kMsgUpdateDownloadResult), args, TextAtOne, true);
  // A successful download is installed whether or not the page waits for it.
  if (IsInstallResult(args->GetString(1).ToString()) && browser)
    browser->SendProcessMessage(PID_BROWSER, CreateUpdateInstallRequest(TakeRequestId()));
  return handled;
}

void onMsgShowErrPage(const std::string& url) {
  CEF_REQUIRE_RENDERER_THREAD();
  // This is a free function, not a member of RendererCore. The page's net_error callback receives
  // the failed URL.
  CefRefPtr<CefV8Value> callback = PageCallbacks().net_error;
  CallKeptPageCallback(callback, {CefV8Value::CreateString(url)});
}

void onMsgPopUpUrl(const std::string& url) {
  CEF_REQUIRE_RENDERER_THREAD();
  CefRefPtr<CefV8Value> callback = PageCallbacks().page;
  // The general page callback receives the action name first, then the URL.
  CallKeptPageCallback(callback,
                       {CefV8Value::CreateString("openPopupUrl"), CefV8Value::CreateString(url)});
}

void RendererCore::onMsgOpenClass(CefRefPtr<CefListValue> args) {
  const std::string class_id = args->GetString(0).ToString();
  // The report is sent before the page is called, with the class id as its detail.
  RendererReport("bridge_onMsgOpenClass", class_id);
  const int code = args->GetInt(1);
  MyV8Handler::callOpenClass({CefV8Value::CreateString(class_id), CefV8Value::CreateInt(code)});
}

void RendererCore::onMsgSetCloudConfig(CefRefPtr<CefListValue> args) {
  // The argument list holds the flag at index 0, the cloud config at index 1 and the report switch
  // at index 2. The values are kept in the core, where its accessors read them, as well as being
  // passed to the handler.
  enable_na_to_zm_ = args->GetBool(0);
  cloud_config_ = args->GetString(1).ToString();
  SetReportEnabled(args->GetBool(2));
  DebugLog("SetEnableNAToZM %d", enable_na_to_zm_ ? 1 : 0);
  // Only the newest context's handler follows; older ones keep their values.
  if (current_handler_) {
    current_handler_->set_enable_na_to_zm(enable_na_to_zm_);
    current_handler_->SetCloudConfig(cloud_config_);
  }
}

void RendererCore::onMsgReloadConfig() {
  // The configuration is reloaded first; the report that follows carries no detail.
  LoadConfig(true);
  RendererReport("bridge_onMsgReloadConfig", "");
}

}  // namespace client
