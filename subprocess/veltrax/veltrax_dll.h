#ifndef SUBPROCESS_VELTRAX_VELTRAX_DLL_H_
#define SUBPROCESS_VELTRAX_VELTRAX_DLL_H_

#include <string>

#include "subprocess/veltrax/veltrax_interface.h"

// The 25 exports of the media library; each is null until looked up and null
// when the library lacks it.
struct VeltraxEntryPoints {
  VeltraxInitCoreFn* initCore = nullptr;
  VeltraxCoreFn* destroyCore = nullptr;
  VeltraxCoreTextFn* startRoom = nullptr;
  VeltraxCoreFn* stopRoom = nullptr;
  VeltraxSetLogLevelFn* setLogLevel = nullptr;
  VeltraxSendAudioDataFn* sendAudioData = nullptr;
  VeltraxSendVideoDataFn* sendVideoData = nullptr;
  VeltraxCoreTextFn* setCameraCtrl = nullptr;
  VeltraxCoreTextFn* setMicphoneCtrl = nullptr;
  VeltraxCoreTextFn* setSpeakerCtrl = nullptr;
  VeltraxCoreTextFn* sendSignalMessage = nullptr;
  VeltraxGetVersionFn* getVersion = nullptr;
  VeltraxIsSupportFaceDetectFn* isSupportFaceDetect = nullptr;
  VeltraxSetFaceConfigFn* setFaceConfig = nullptr;
  VeltraxSetCloudConfigFn* setCloudConfig = nullptr;
  VeltraxDestroyAllFn* destroyAll = nullptr;
  VeltraxSetAppTypeFn* setAppType = nullptr;
  VeltraxSetDllLoadDirFn* setDllLoadDir = nullptr;
  VeltraxRegisterCommonFn* registerSignalCommonCallBack = nullptr;
  VeltraxRegisterCommonFn* registerNetworkCommonCallBack = nullptr;
  VeltraxRegisterCommonFn* registerLogCommonCallBack = nullptr;
  VeltraxRegisterCommonFn* registerCoreCommonCallBack = nullptr;
  VeltraxRegisterAudioFn* registerAudioDataCallBack = nullptr;
  VeltraxRegisterVideoFn* registerVideoDataCallBack = nullptr;
  VeltraxRegisterCommonFn* registerDeviceCommonCallBack = nullptr;
};

// The renderer's binding of the media library: loaded on first use from the
// render folder and never unloaded. Renderer main thread only, like every
// caller of the library's exports.
class VeltraxDll {
 public:
  // The process's one binding, made on first call.
  static VeltraxDll& Instance();

  VeltraxDll() = default;
  VeltraxDll(const VeltraxDll&) = delete;
  VeltraxDll& operator=(const VeltraxDll&) = delete;

  // Loads the library of `type` ("1v1" or "internationalization") unless it
  // is loaded already. A failure is reported and leaves nothing loaded.
  bool Load(const std::string& type);

  // Looks up every export; missing ones are reported and stay null.
  void GetFunctions();

  // The export `name` of the loaded library; null (reported) when missing.
  void* GetFunc(const char* name);

  // Loads the "1v1" library while nothing is loaded, then calls `entry` with
  // `args` when the library has that export. Results are not used.
  template <typename Fn, typename... Args>
  void Call(Fn* VeltraxEntryPoints::*entry, Args... args) {
    EnsureLoaded();
    if (Fn* fn = entries_.*entry) fn(args...);
  }

  void SendSignalMessage(int core_id, const std::string& text);

  // Loads the "1v1" library while the loaded type is empty.
  void EnsureLoaded();

  const std::string& loaded_type() const { return loaded_type_; }
  const VeltraxEntryPoints& entries() const { return entries_; }

  // Forgets the loaded library (it stays mapped) so that the next call loads
  // again, as in a new process.
  void ResetForTesting();

 private:
  std::string loaded_type_;
  void* handle_ = nullptr;
  VeltraxEntryPoints entries_;
};

#endif  // SUBPROCESS_VELTRAX_VELTRAX_DLL_H_
