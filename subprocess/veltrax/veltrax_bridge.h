#ifndef SUBPROCESS_VELTRAX_VELTRAX_BRIDGE_H_
#define SUBPROCESS_VELTRAX_VELTRAX_BRIDGE_H_

#include "include/cef_v8.h"
#include "subprocess/veltrax/core_callback_map.h"
#include "subprocess/veltrax/scratch_buffer.h"

// The functions of the page's `Veltrax` object for one script context: each
// takes the call's arguments, checks their count (a short call writes its
// debug line and does nothing else), drives the media library through
// VeltraxDll and gives the page no value. The bridge handler of the context
// owns one and forwards each function to the method of the same name.
// Renderer main thread only.
class VeltraxBridge {
 public:
  // `context` is the script context the functions belong to: initCore keeps
  // it as the core's context for callbacks.
  explicit VeltraxBridge(CefRefPtr<CefV8Context> context);

  void InitCore(const CefV8ValueList& arguments);
  void DestroyCore(const CefV8ValueList& arguments);
  void StartRoom(const CefV8ValueList& arguments);
  void StopRoom(const CefV8ValueList& arguments);
  void SendSignalMessage(const CefV8ValueList& arguments);
  // Sends at most the ArrayBuffer's byte length, however large the length
  // argument claims to be; a negative length sends nothing.
  void SendAudioData(const CefV8ValueList& arguments);
  void SendVideoData(const CefV8ValueList& arguments);
  void SetCameraCtrl(const CefV8ValueList& arguments);
  void SetMicphoneCtrl(const CefV8ValueList& arguments);
  void SetSpeakerCtrl(const CefV8ValueList& arguments);
  void SetLogLevel(const CefV8ValueList& arguments);
  void RegisterSignalCommonCallBack(const CefV8ValueList& arguments);
  void RegisterAudioDataCallBack(const CefV8ValueList& arguments);
  void RegisterVideoDataCallBack(const CefV8ValueList& arguments);
  void RegisterDeviceCommonCallBack(const CefV8ValueList& arguments);
  void RegisterCoreCommonCallBack(const CefV8ValueList& arguments);
  void RegisterNetworkCommonCallBack(const CefV8ValueList& arguments);
  void RegisterLogCommonCallBack(const CefV8ValueList& arguments);

  size_t audio_capacity() const { return audio_scratch_.capacity(); }
  size_t video_capacity() const { return video_scratch_.capacity(); }

 private:
  // The register functions: keep the page function of `kind` for the core
  // and hand the library the renderer's callback of that kind.
  void Register(const char* function_name, VeltraxCallbackKind kind,
                const CefV8ValueList& arguments);

  const CefRefPtr<CefV8Context> context_;
  ScratchBuffer audio_scratch_;
  ScratchBuffer video_scratch_;
};

#endif  // SUBPROCESS_VELTRAX_VELTRAX_BRIDGE_H_
