#include "subprocess/veltrax/veltrax_dll.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>

#include "common/util/app_paths.h"
#include "include/internal/cef_string.h"
#include "include/wrapper/cef_helpers.h"
#include "platform/win_error.h"
#include "subprocess/renderer_report.h"

namespace {

// Reads export `name` of `dll` into `slot`, whatever the slot's function type.
template <typename Fn>
void Resolve(VeltraxDll& dll, const char* name, Fn*& slot) {
  slot = reinterpret_cast<Fn*>(dll.GetFunc(name));
}

// The error number of a failed load, in the numbers the reports carry. The
// loader leaves errno untouched when it refuses a file it could open (not a
// library, a missing dependency); that is a general failure.
int LoadErrorCode(int err) {
  return err ? platform::Win32ErrorFromErrno(err) : platform::kErrorGenFailure;
}

}  // namespace

VeltraxDll& VeltraxDll::Instance() {
  CEF_REQUIRE_RENDERER_THREAD();
  // Never destroyed: the library stays loaded until the process ends.
  static VeltraxDll* instance = new VeltraxDll();
  return *instance;
}

bool VeltraxDll::Load(const std::string& type) {
  CEF_REQUIRE_RENDERER_THREAD();
  const char* file = nullptr;
  if (type == VELTRAX_TYPE_1V1)
    file = VELTRAX_LIBRARY_1V1;
  else if (type == VELTRAX_TYPE_INTERNATIONAL)
    file = VELTRAX_LIBRARY_INTERNATIONAL;
  if (!file) {
    RendererReport("bridge_veltraxdll_type_error", type);
    return false;
  }
  if (type == loaded_type_ && handle_) return true;

  // A library loaded before stays mapped: it is never unloaded.
  loaded_type_.clear();
  handle_ = nullptr;
  VeltraxSetDllLoadDirFn* const set_dll_load_dir = entries_.setDllLoadDir;
  entries_ = VeltraxEntryPoints();
  entries_.setDllLoadDir = set_dll_load_dir;

  // The library finds libraries of its own beside it through its run path
  // ($ORIGIN); a running process cannot widen the loader's search path, so
  // the render folder reaches the library only through setDllLoadDir below.
  const std::string render_dir = GetRenderDir();
  errno = 0;
  void* handle = dlopen(GetRenderResourcePath(file).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const int code = LoadErrorCode(errno);
    char sender[256];
    std::snprintf(sender, sizeof(sender), "type = %s err= %d", type.c_str(), code);
    RendererReport("bridge_veltraxdll_load_fail", sender);
    return false;
  }
  loaded_type_ = type;
  handle_ = handle;
  GetFunctions();
  if (entries_.setDllLoadDir) {
    const std::wstring wide = cef_string_util::Utf8ToWide(render_dir.data(), render_dir.size());
    entries_.setDllLoadDir(wide.c_str());
  }
  return true;
}

void VeltraxDll::GetFunctions() {
  CEF_REQUIRE_RENDERER_THREAD();
  Resolve(*this, "initCore", entries_.initCore);
  Resolve(*this, "destroyCore", entries_.destroyCore);
  Resolve(*this, "startRoom", entries_.startRoom);
  Resolve(*this, "stopRoom", entries_.stopRoom);
  Resolve(*this, "setLogLevel", entries_.setLogLevel);
  Resolve(*this, "sendAudioData", entries_.sendAudioData);
  Resolve(*this, "sendVideoData", entries_.sendVideoData);
  Resolve(*this, "setCameraCtrl", entries_.setCameraCtrl);
  Resolve(*this, "setMicphoneCtrl", entries_.setMicphoneCtrl);
  Resolve(*this, "setSpeakerCtrl", entries_.setSpeakerCtrl);
  Resolve(*this, "sendSignalMessage", entries_.sendSignalMessage);
  Resolve(*this, "registerSignalCommonCallBack", entries_.registerSignalCommonCallBack);
  Resolve(*this, "registerNetworkCommonCallBack", entries_.registerNetworkCommonCallBack);
  Resolve(*this, "registerLogCommonCallBack", entries_.registerLogCommonCallBack);
  Resolve(*this, "registerCoreCommonCallBack", entries_.registerCoreCommonCallBack);
  Resolve(*this, "registerAudioDataCallBack", entries_.registerAudioDataCallBack);
  Resolve(*this, "registerVideoDataCallBack", entries_.registerVideoDataCallBack);
  Resolve(*this, "registerDeviceCommonCallBack", entries_.registerDeviceCommonCallBack);
  Resolve(*this, "getVersion", entries_.getVersion);
  Resolve(*this, "isSupportFaceDetect", entries_.isSupportFaceDetect);
  Resolve(*this, "setFaceConfig", entries_.setFaceConfig);
  Resolve(*this, "destroyAll", entries_.destroyAll);
  Resolve(*this, "setCloudConfig", entries_.setCloudConfig);
  Resolve(*this, "setAppType", entries_.setAppType);
  Resolve(*this, "setDllLoadDir", entries_.setDllLoadDir);
}

void* VeltraxDll::GetFunc(const char* name) {
  CEF_REQUIRE_RENDERER_THREAD();
  void* address = handle_ ? dlsym(handle_, name) : nullptr;
  if (!address) RendererReport("bridge_veltraxdll_getfunc_fail", name);
  return address;
}

void VeltraxDll::EnsureLoaded() {
  CEF_REQUIRE_RENDERER_THREAD();
  if (loaded_type_.empty()) Load(VELTRAX_TYPE_1V1);
}

void VeltraxDll::SendSignalMessage(int core_id, const std::string& text) {
  CEF_REQUIRE_RENDERER_THREAD();
  Call(&VeltraxEntryPoints::sendSignalMessage, core_id, text.c_str());
}

void VeltraxDll::ResetForTesting() {
  loaded_type_.clear();
  handle_ = nullptr;
  entries_ = VeltraxEntryPoints();
}
