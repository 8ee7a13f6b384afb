#ifndef COMMON_UTIL_BRIDGE_NAMES_H_
#define COMMON_UTIL_BRIDGE_NAMES_H_

#include <array>
#include <string_view>

// The vocabulary the browser process and the renderer share: the names of the
// JavaScript functions bound into every page and the names of the process
// messages between the two processes. Both programs compile this one table, so
// both ends agree on every name; names are compared exactly (case-sensitive).
//
// Every name is a constant expression over a string literal: nothing is built
// at start-up, so any static initialiser may use them, and data() is always
// zero-terminated.
struct BridgeNames {
  BridgeNames() = delete;

  // --- Functions of the window object NaBridge (the page's bridge to the client).
  static constexpr std::string_view kGetVersion = "getVersion";
  static constexpr std::string_view kGetChannelID = "getChannelID";
  static constexpr std::string_view kGetConfig = "getConfig";
  static constexpr std::string_view kGetMachineID = "getMachineID";
  static constexpr std::string_view kGetOSVersion = "getOSVersion";
  static constexpr std::string_view kGetScreenWidth = "getScreenWidth";
  static constexpr std::string_view kGetScreenHeight = "getScreenHeight";
  static constexpr std::string_view kIsWindows = "isWindows";
  static constexpr std::string_view kEnableNaToZm = "enableNaToZm";
  static constexpr std::string_view kSetCookie = "setCookie";
  static constexpr std::string_view kGetCookie = "getCookie";
  static constexpr std::string_view kClearCookie = "clearCookie";
  static constexpr std::string_view kCheckUpdate = "checkUpdate";
  static constexpr std::string_view kStartUpdate = "startUpdate";
  static constexpr std::string_view kCancelUpdate = "cancelUpdate";
  static constexpr std::string_view kReload = "reload";
  static constexpr std::string_view kSetOpenClassCallback = "setOpenClassCallback";
  static constexpr std::string_view kSetLogoutCallback = "setLogoutCallback";
  static constexpr std::string_view kSetNetErrorCallback = "setNetErrorCallback";
  static constexpr std::string_view kSetJsCallback = "setJsCallback";
  static constexpr std::string_view kOpenClass = "openClass";
  static constexpr std::string_view kSwitchLine = "switchLine";
  static constexpr std::string_view kLogout = "logout";
  static constexpr std::string_view kExitClassRoom = "exitClassRoom";
  static constexpr std::string_view kSwitchToDb = "switchToDb";
  static constexpr std::string_view kSwitchToNA = "switchToNA";
  static constexpr std::string_view kSwitchToH5Class = "switchToH5Class";
  static constexpr std::string_view kDownloadHomework = "downloadHomework";
  static constexpr std::string_view kGetHomeworkState = "getHomeworkState";
  static constexpr std::string_view kSetWinSize = "setWinSize";
  static constexpr std::string_view kLog = "log";
  static constexpr std::string_view kOpenExternal = "openExternal";
  static constexpr std::string_view kOnPageChange = "onPageChange";
  static constexpr std::string_view kCmd = "cmd";
  static constexpr std::string_view kSc = "sc";

  // --- Functions of the window object Veltrax (the classroom media library).
  static constexpr std::string_view kInitCore = "initCore";
  static constexpr std::string_view kDestroyCore = "destroyCore";
  static constexpr std::string_view kStartRoom = "startRoom";
  static constexpr std::string_view kStopRoom = "stopRoom";
  static constexpr std::string_view kSendSignalMessage = "sendSignalMessage";
  static constexpr std::string_view kSendAudioData = "sendAudioData";
  static constexpr std::string_view kSendVideoData = "sendVideoData";
  static constexpr std::string_view kSetCameraCtrl = "setCameraCtrl";
  static constexpr std::string_view kSetMicphoneCtrl = "setMicphoneCtrl";
  static constexpr std::string_view kSetSpeakerCtrl = "setSpeakerCtrl";
  static constexpr std::string_view kSetLogLevel = "setLogLevel";
  static constexpr std::string_view kRegisterSignalCommonCallBack = "registerSignalCommonCallBack";
  static constexpr std::string_view kRegisterAudioDataCallBack = "registerAudioDataCallBack";
  static constexpr std::string_view kRegisterVideoDataCallBack = "registerVideoDataCallBack";
  static constexpr std::string_view kRegisterDeviceCommonCallBack = "registerDeviceCommonCallBack";
  static constexpr std::string_view kRegisterCoreCommonCallBack = "registerCoreCommonCallBack";
  static constexpr std::string_view kRegisterNetworkCommonCallBack =
      "registerNetworkCommonCallBack";
  static constexpr std::string_view kRegisterLogCommonCallBack = "registerLogCommonCallBack";

  // --- Function of the window object dcwNativeInterface (courseware container ready).
  static constexpr std::string_view kSetDCWContainerReady = "setDCWContainerReady";

  // --- Function of the window object ipcRenderer (courseware container to classroom).
  static constexpr std::string_view kSendToHost = "sendToHost";

  // --- Process messages. "msg_set_cookie" and "msg_get_cookie" travel both
  // ways; the receiving process tells a reply from a request.
  static constexpr std::string_view kMsgUpdateCheck = "msg_update_check";
  static constexpr std::string_view kMsgUpdateAvailable = "msg_update_available";
  static constexpr std::string_view kMsgUpdateDownload = "msg_update_download";
  static constexpr std::string_view kMsgUpdateDownloadProgress = "msg_update_download_progress";
  static constexpr std::string_view kMsgUpdateDownloadResult = "msg_update_download_result";
  static constexpr std::string_view kMsgUpdateInstall = "msg_update_install";
  static constexpr std::string_view kMsgUpdateExit = "msg_update_exit";
  static constexpr std::string_view kMsgSetCookie = "msg_set_cookie";
  static constexpr std::string_view kMsgGetCookie = "msg_get_cookie";
  static constexpr std::string_view kMsgClearCookie = "msg_clear_cookie";
  static constexpr std::string_view kMsgSetWinSize = "msg_set_win_size";
  static constexpr std::string_view kMsgLogToFile = "msg_log_to_file";
  static constexpr std::string_view kMsgOnPageChange = "msg_on_page_change";
  static constexpr std::string_view kMsgSetStudentId = "msg_setStudentId";
  static constexpr std::string_view kMsgNewTab = "msg_new_tab";
  static constexpr std::string_view kMsgOnEnterClass = "msg_on_enter_class";
  static constexpr std::string_view kMsgCrashFlash = "msg_crash_flash";
  static constexpr std::string_view kMsgSwitchToDb = "msg_switch_to_db";
  static constexpr std::string_view kMsgEnterNaClass = "msg_enter_na_class";
  static constexpr std::string_view kMsgPopUpUrl = "msg_popUpUrl";
  static constexpr std::string_view kMsgShowErrPage = "msg_showErrPage";
  static constexpr std::string_view kMsgOpenClass = "msg_openClass";
  static constexpr std::string_view kMsgSetCloudConfig = "msg_set_cloud_config";
  static constexpr std::string_view kMsgReloadConfig = "msg_reload_config";

  // The functions of each window object, in the order the binder creates them
  // on the object (pages can observe it by enumerating the object's properties).
  // clang-format off
  static constexpr std::array<std::string_view, 35> kNaBridgeFunctions = {
      kSetCookie,          kGetCookie,          kClearCookie,       kGetVersion,
      kGetMachineID,       kGetChannelID,       kGetOSVersion,      kCheckUpdate,
      kStartUpdate,        kCancelUpdate,       kReload,            kSetOpenClassCallback,
      kSetLogoutCallback,  kGetConfig,          kOpenClass,         kLogout,
      kDownloadHomework,   kGetHomeworkState,   kSetNetErrorCallback, kSetWinSize,
      kIsWindows,          kExitClassRoom,      kSwitchToDb,        kSwitchToNA,
      kSetJsCallback,      kLog,                kOpenExternal,      kGetScreenWidth,
      kGetScreenHeight,    kOnPageChange,       kCmd,               kSwitchLine,
      kEnableNaToZm,       kSwitchToH5Class,    kSc};
  // clang-format on
  static constexpr std::array<std::string_view, 18> kVeltraxFunctions = {
      kInitCore,
      kDestroyCore,
      kStartRoom,
      kStopRoom,
      kSendSignalMessage,
      kRegisterSignalCommonCallBack,
      kSendAudioData,
      kSendVideoData,
      kRegisterAudioDataCallBack,
      kRegisterVideoDataCallBack,
      kSetCameraCtrl,
      kSetMicphoneCtrl,
      kSetSpeakerCtrl,
      kRegisterDeviceCommonCallBack,
      kSetLogLevel,
      kRegisterCoreCommonCallBack,
      kRegisterNetworkCommonCallBack,
      kRegisterLogCommonCallBack};
  static constexpr std::array<std::string_view, 1> kDcwNativeInterfaceFunctions = {
      kSetDCWContainerReady};
  static constexpr std::array<std::string_view, 1> kIpcRendererFunctions = {kSendToHost};

  // Every process-message name.
  // clang-format off
  static constexpr std::array<std::string_view, 24> kMessages = {
      kMsgUpdateCheck,   kMsgUpdateAvailable, kMsgUpdateDownload, kMsgUpdateDownloadProgress,
      kMsgUpdateDownloadResult, kMsgUpdateInstall, kMsgUpdateExit, kMsgSetCookie,
      kMsgGetCookie,     kMsgClearCookie,     kMsgSetWinSize,     kMsgLogToFile,
      kMsgOnPageChange,  kMsgSetStudentId,    kMsgNewTab,         kMsgOnEnterClass,
      kMsgCrashFlash,    kMsgSwitchToDb,      kMsgEnterNaClass,   kMsgPopUpUrl,
      kMsgShowErrPage,   kMsgOpenClass,       kMsgSetCloudConfig, kMsgReloadConfig};
  // clang-format on
};

#endif  // COMMON_UTIL_BRIDGE_NAMES_H_
