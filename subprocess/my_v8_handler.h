#ifndef SUBPROCESS_MY_V8_HANDLER_H_
#define SUBPROCESS_MY_V8_HANDLER_H_

#include <string>

#include "include/cef_browser.h"
#include "include/cef_v8.h"
#include "subprocess/veltrax/veltrax_bridge.h"

// The native side of the page bridge: one handler per script context answers
// every function of the context's bridge objects, routed by the name each
// function was created with. Renderer main thread only.
//
// A function checks its argument count before it reads an argument, answers
// the page only synchronously (return value set, true returned) and never
// throws into the page; later answers go through page functions handed over
// earlier.
class MyV8Handler : public CefV8Handler {
 public:
  // Copies the values and applies `cloud_config` at once (SetCloudConfig).
  MyV8Handler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefV8Context> context,
              const std::string& version, const std::string& channel_id,
              const std::string& config_text, bool enable_na_to_zm,
              const std::string& cloud_config);
  ~MyV8Handler() override;

  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

  // The text of a script value, reporting the conversion: strings as they
  // are, integral numbers in decimal, other finite numbers truncated toward
  // zero; everything else (and numbers beyond the 64-bit range, NaN and the
  // infinities) gives "" with the "fail" report.
  static CefString getStringFromCefValue(CefRefPtr<CefV8Value> value);

  // Stores the media library's cloud-configuration text; a text that is not
  // a JSON object (trailing commas allowed) is reported as
  // "parse_cloud_config_fail".
  void SetCloudConfig(const std::string& text);

  // The class-start path shared by openClass, switchLine and the browser's
  // "msg_openClass": reports, records the class id for analytics and calls
  // the page's open-class callback with `arguments`. Does nothing without
  // arguments.
  static void callOpenClass(const CefV8ValueList& arguments);

  void set_enable_na_to_zm(bool on) { enable_na_to_zm_ = on; }
  bool enable_na_to_zm() const { return enable_na_to_zm_; }
  const std::string& cloud_config() const { return cloud_config_; }
  CefRefPtr<CefBrowser> browser() const { return browser_; }
  CefRefPtr<CefV8Context> context() const { return context_; }

  // The shape of every function's handler (the same as Execute's).
  using Handler = bool (MyV8Handler::*)(const CefString& name, CefRefPtr<CefV8Value> object,
                                        const CefV8ValueList& arguments,
                                        CefRefPtr<CefV8Value>& retval, CefString& exception);

 private:
#define BRIDGE_HANDLER(fn)                                                                      \
  bool fn(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments, \
          CefRefPtr<CefV8Value>& retval, CefString& exception)
  // NaBridge.
  BRIDGE_HANDLER(onCallSetCookie);
  BRIDGE_HANDLER(onCallGetCookie);
  BRIDGE_HANDLER(onCallClearCookie);
  BRIDGE_HANDLER(onCallGetMachineID);
  BRIDGE_HANDLER(onCallGetOSVersion);
  BRIDGE_HANDLER(onCallCheckUpdate);
  BRIDGE_HANDLER(onCallStartUpdate);
  BRIDGE_HANDLER(onCallCancelUpdate);
  BRIDGE_HANDLER(onCallSetOpenClassCallback);
  BRIDGE_HANDLER(onCallSetLogoutCallback);
  BRIDGE_HANDLER(onCallGetConfig);
  BRIDGE_HANDLER(onCallopenClass);
  BRIDGE_HANDLER(onCallLogout);
  BRIDGE_HANDLER(onCallDownloadHomework);
  BRIDGE_HANDLER(onCallGetHomeworkState);
  BRIDGE_HANDLER(onCallSetNetErrorCallback);
  BRIDGE_HANDLER(onCallSetWinSize);
  BRIDGE_HANDLER(onCallIsWindows);
  BRIDGE_HANDLER(onCallExitClassRoom);
  BRIDGE_HANDLER(onCallSwitchToDb);
  BRIDGE_HANDLER(onCallSwitchToNA);
  BRIDGE_HANDLER(onCallSetJsCallback);
  BRIDGE_HANDLER(onCallLog);
  BRIDGE_HANDLER(onCallOpenExternal);
  BRIDGE_HANDLER(onCallGetScreenWidth);
  BRIDGE_HANDLER(onCallGetScreenHeight);
  BRIDGE_HANDLER(onCallOnPageChange);
  BRIDGE_HANDLER(onCallWwitchLine);
  BRIDGE_HANDLER(onCallEnableNaToZm);
  BRIDGE_HANDLER(onCallSwitchToH5Class);
  BRIDGE_HANDLER(onCallSc);
  BRIDGE_HANDLER(onCallCmd);
  // ipcRenderer.
  BRIDGE_HANDLER(onSendToHost);
#undef BRIDGE_HANDLER

  friend struct BridgeRoutes;  // the name table of Execute
  friend struct CmdCommands;  // the sub-commands of cmd

  // Sends `message` to the browser process through this context's browser.
  void SendToBrowser(CefRefPtr<CefProcessMessage> message);

  const CefRefPtr<CefBrowser> browser_;
  const CefRefPtr<CefV8Context> context_;
  const std::string version_;
  const std::string channel_id_;
  const std::string config_text_;
  bool enable_na_to_zm_;
  std::string cloud_config_;
  // Answers of getVersion, getChannelID and getConfig, made once: those
  // texts never change and the page asks for them on every load.
  const CefString version16_;
  const CefString channel_id16_;
  const CefString config_text16_;
  // The Veltrax functions of this context, with their scratch buffers.
  VeltraxBridge veltrax_;

  IMPLEMENT_REFCOUNTING(MyV8Handler);
};

#endif  // SUBPROCESS_MY_V8_HANDLER_H_
