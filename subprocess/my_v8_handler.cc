/*
 * Sends each bridge call from the page to its answer by looking up the function's name in one
 * table, built on first use and shared by every handler. A name leads to one of three routes: an
 * answer worked out inside Execute from values stored at construction, a member of this context's
 * VeltraxBridge, or a MyV8Handler member with Execute's own signature. The same file applies the
 * media library's cloud configuration key by key and holds the shared class-start path.
 */
#include "subprocess/my_v8_handler.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "common/util/analytics/analytics_facade.h"
#include "common/util/bridge_names.h"
#include "common/util/debug_log.h"
#include "include/cef_parser.h"
#include "include/wrapper/cef_helpers.h"
#include "subprocess/courseware_bridge.h"
#include "subprocess/page_callbacks.h"
#include "subprocess/renderer_report.h"
#include "subprocess/veltrax/veltrax_dll.h"

namespace {

// Functions answered inside Execute rather than by a handler of their own.
enum class InlineAnswer { kNone, kGetVersion, kGetChannelID, kReload, kSetDCWContainerReady };

// Each table entry sets one route; Execute tries inline_answer first, then veltrax, then handler,
// so handler stays null for the other two kinds.
struct Route {
  MyV8Handler::Handler handler = nullptr;
  InlineAnswer inline_answer = InlineAnswer::kNone;
  // A Veltrax function: answered by the context's VeltraxBridge, undefined.
  void (VeltraxBridge::*veltrax)(const CefV8ValueList& arguments) = nullptr;
};

using RouteTable = std::unordered_map<std::u16string, Route>;

// Keys are UTF-16 so they compare directly with name.ToString16() in Execute.
std::u16string Utf16(std::string_view name) { return CefString(std::string(name)).ToString16(); }

}  // namespace

// The functions this handler answers, by the name they were created with.
// Functions bound into the page but absent here answer undefined with
// "Function does not exist." like any unknown name.
struct BridgeRoutes {
  // A friend of MyV8Handler, so it can take pointers to the private handlers.
  static const RouteTable& Get();
};

const RouteTable& BridgeRoutes::Get() {
  // Built once by a function-local static, which the language initializes only once even across
  // threads, and kept for the life of the process.
  static const RouteTable* table = [] {
    using B = BridgeNames;
    auto* t = new RouteTable();
    // Entries are written through operator[], so a name registered twice keeps its later route.
    auto add = [t](std::string_view name, MyV8Handler::Handler handler) {
      (*t)[Utf16(name)] = Route{handler, InlineAnswer::kNone};
    };
    (*t)[Utf16(B::kGetVersion)] = Route{nullptr, InlineAnswer::kGetVersion};
    (*t)[Utf16(B::kGetChannelID)] = Route{nullptr, InlineAnswer::kGetChannelID};
    (*t)[Utf16(B::kReload)] = Route{nullptr, InlineAnswer::kReload};
    (*t)[Utf16(B::kSetDCWContainerReady)] = Route{nullptr, InlineAnswer::kSetDCWContainerReady};
    // Veltrax routes leave handler null and inline_answer kNone.
    auto veltrax = [t](std::string_view name,
                       void (VeltraxBridge::*function)(const CefV8ValueList&)) {
      (*t)[Utf16(name)] = Route{nullptr, InlineAnswer::kNone, function};
    };
    veltrax(B::kInitCore, &VeltraxBridge::InitCore);
    veltrax(B::kDestroyCore, &VeltraxBridge::DestroyCore);
    veltrax(B::kStartRoom, &VeltraxBridge::StartRoom);
    veltrax(B::kStopRoom, &VeltraxBridge::StopRoom);
    veltrax(B::kSendSignalMessage, &VeltraxBridge::SendSignalMessage);
    veltrax(B::kRegisterSignalCommonCallBack, &VeltraxBridge::RegisterSignalCommonCallBack);
    veltrax(B::kSendAudioData, &VeltraxBridge::SendAudioData);
    veltrax(B::kSendVideoData, &VeltraxBridge::SendVideoData);
    veltrax(B::kRegisterAudioDataCallBack, &VeltraxBridge::RegisterAudioDataCallBack);
    veltrax(B::kRegisterVideoDataCallBack, &VeltraxBridge::RegisterVideoDataCallBack);
    veltrax(B::kSetCameraCtrl, &VeltraxBridge::SetCameraCtrl);
    veltrax(B::kSetMicphoneCtrl, &VeltraxBridge::SetMicphoneCtrl);
    veltrax(B::kSetSpeakerCtrl, &VeltraxBridge::SetSpeakerCtrl);
    veltrax(B::kRegisterDeviceCommonCallBack, &VeltraxBridge::RegisterDeviceCommonCallBack);
    veltrax(B::kSetLogLevel, &VeltraxBridge::SetLogLevel);
    veltrax(B::kRegisterCoreCommonCallBack, &VeltraxBridge::RegisterCoreCommonCallBack);
    veltrax(B::kRegisterNetworkCommonCallBack, &VeltraxBridge::RegisterNetworkCommonCallBack);
    veltrax(B::kRegisterLogCommonCallBack, &VeltraxBridge::RegisterLogCommonCallBack);
    add(B::kSetCookie, &MyV8Handler::onCallSetCookie);
    add(B::kGetCookie, &MyV8Handler::onCallGetCookie);
    add(B::kClearCookie, &MyV8Handler::onCallClearCookie);
    add(B::kGetMachineID, &MyV8Handler::onCallGetMachineID);
    add(B::kGetOSVersion, &MyV8Handler::onCallGetOSVersion);
    add(B::kCheckUpdate, &MyV8Handler::onCallCheckUpdate);
    add(B::kStartUpdate, &MyV8Handler::onCallStartUpdate);
    add(B::kCancelUpdate, &MyV8Handler::onCallCancelUpdate);
    add(B::kSetOpenClassCallback, &MyV8Handler::onCallSetOpenClassCallback);
    add(B::kSetLogoutCallback, &MyV8Handler::onCallSetLogoutCallback);
    add(B::kGetConfig, &MyV8Handler::onCallGetConfig);
    add(B::kOpenClass, &MyV8Handler::onCallopenClass);
    add(B::kLogout, &MyV8Handler::onCallLogout);
    add(B::kDownloadHomework, &MyV8Handler::onCallDownloadHomework);
    add(B::kGetHomeworkState, &MyV8Handler::onCallGetHomeworkState);
    add(B::kSetNetErrorCallback, &MyV8Handler::onCallSetNetErrorCallback);
    add(B::kSetWinSize, &MyV8Handler::onCallSetWinSize);
    add(B::kIsWindows, &MyV8Handler::onCallIsWindows);
    add(B::kExitClassRoom, &MyV8Handler::onCallExitClassRoom);
    add(B::kSwitchToDb, &MyV8Handler::onCallSwitchToDb);
    add(B::kSwitchToNA, &MyV8Handler::onCallSwitchToNA);
    add(B::kSetJsCallback, &MyV8Handler::onCallSetJsCallback);
    add(B::kLog, &MyV8Handler::onCallLog);
    add(B::kOpenExternal, &MyV8Handler::onCallOpenExternal);
    add(B::kGetScreenWidth, &MyV8Handler::onCallGetScreenWidth);
    add(B::kGetScreenHeight, &MyV8Handler::onCallGetScreenHeight);
    add(B::kOnPageChange, &MyV8Handler::onCallOnPageChange);
    add(B::kSwitchLine, &MyV8Handler::onCallWwitchLine);
    add(B::kEnableNaToZm, &MyV8Handler::onCallEnableNaToZm);
    add(B::kSwitchToH5Class, &MyV8Handler::onCallSwitchToH5Class);
    add(B::kSc, &MyV8Handler::onCallSc);
    add(B::kCmd, &MyV8Handler::onCallCmd);
    add(B::kSendToHost, &MyV8Handler::onSendToHost);
    return t;
  }();
  return *table;
}

// The UTF-16 copies are made once here so that getVersion and getChannelID need no conversion per
// call; the cloud configuration is applied last, after every member exists.
MyV8Handler::MyV8Handler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefV8Context> context,
                         const std::string& version, const std::string& channel_id,
                         const std::string& config_text, bool enable_na_to_zm,
                         const std::string& cloud_config)
    : browser_(browser),
      context_(context),
      version_(version),
      channel_id_(channel_id),
      config_text_(config_text),
      enable_na_to_zm_(enable_na_to_zm),
      version16_(version),
      channel_id16_(channel_id),
      config_text16_(config_text),
      veltrax_(context) {
  CEF_REQUIRE_RENDERER_THREAD();
  SetCloudConfig(cloud_config);
}

MyV8Handler::~MyV8Handler() = default;

bool MyV8Handler::Execute(const CefString& name, CefRefPtr<CefV8Value> object,
                          const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                          CefString& exception) {
  CEF_REQUIRE_RENDERER_THREAD();
  const RouteTable& routes = BridgeRoutes::Get();
  // Names absent from the table are logged, and false leaves the call's value undefined.
  auto it = routes.find(name.ToString16());
  if (it == routes.end()) {
    DebugLog("Function does not exist. %s", name.ToString().c_str());
    return false;
  }
  switch (it->second.inline_answer) {
    case InlineAnswer::kGetVersion:
      // The cached UTF-16 text is handed over, with no conversion at call time.
      retval = CefV8Value::CreateString(version16_);
      return true;
    case InlineAnswer::kGetChannelID:
      retval = CefV8Value::CreateString(channel_id16_);
      return true;
    case InlineAnswer::kReload:
      // Reload and container-ready return false, so the page gets undefined.
      if (browser_) browser_->Reload();
      return false;
    case InlineAnswer::kSetDCWContainerReady:
      SetDCWContainerReady(browser_);
      return false;
    case InlineAnswer::kNone:
      break;
  }
  // The member pointer is invoked on this handler's own veltrax_, so each context keeps its own
  // bridge state.
  if (it->second.veltrax) {
    (veltrax_.*(it->second.veltrax))(arguments);
    return false;
  }
  // Every route still left in the table has a non-null handler, and its return value decides
  // whether retval is used.
  return (this->*(it->second.handler))(name, object, arguments, retval, exception);
}

void MyV8Handler::SetCloudConfig(const std::string& text) {
  CEF_REQUIRE_RENDERER_THREAD();
  // The raw text is kept even when parsing fails, so cloud_config() still returns it.
  cloud_config_ = text;
  // Trailing commas are accepted, so {"a":"1",} parses as an object.
  CefRefPtr<CefValue> parsed = CefParseJSON(text, JSON_PARSER_ALLOW_TRAILING_COMMAS);
  if (!parsed || parsed->GetType() != VTYPE_DICTIONARY) {
    RendererReport("parse_cloud_config_fail", text);
    return;
  }
  CefRefPtr<CefDictionaryValue> entries = parsed->GetDictionary();
  std::vector<CefString> keys;
  entries->GetKeys(keys);
  // Each top-level key is passed on; a value that is not a string goes as an empty string, so
  // {"k":5} sends "k" and "".
  for (const CefString& key : keys) {
    const std::string value =
        entries->GetType(key) == VTYPE_STRING ? entries->GetString(key).ToString() : std::string();
    VeltraxDll::Instance().Call(&VeltraxEntryPoints::setCloudConfig, key.ToString().c_str(),
                                value.c_str());
  }
}

void MyV8Handler::callOpenClass(const CefV8ValueList& arguments) {
  if (arguments.empty()) return;
  // Only the first argument is reported and recorded; a value that does not convert gives "".
  const std::string text = getStringFromCefValue(arguments[0]).ToString();
  RendererReport("bridge_callOpenClass", text);
  // The class id is recorded before the page's callback runs.
  SetReportClassId(text);
  CefRefPtr<CefV8Value> callback = PageCallbacks().open_class;
  // The callback receives every argument, not just the first.
  CallKeptPageCallback(callback, arguments);
}

void MyV8Handler::SendToBrowser(CefRefPtr<CefProcessMessage> message) {
  // With no browser the message is dropped without notice.
  if (browser_) browser_->SendProcessMessage(PID_BROWSER, message);
}
