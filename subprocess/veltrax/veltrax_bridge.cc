/*
 * Implements the functions of the page's Veltrax object. Each checks the argument count (and for
 * buffers and callbacks the type), reads numbers and text by position, and calls the matching
 * library export through VeltraxDll::Instance().Call; some also send a renderer report. initCore
 * stores the bridge's context in the core's CoreCallbackMap entry and makes the core current. The
 * register functions store the page function under its kind and give the library the matching
 * On...CallBack. Audio and video bytes are copied into the bridge's own scratch blocks, which are
 * reused across calls, before the library sees them.
 */
#include "subprocess/veltrax/veltrax_bridge.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/util/debug_log.h"
#include "include/wrapper/cef_helpers.h"
#include "subprocess/renderer_report.h"
#include "subprocess/veltrax/library_callbacks.h"
#include "subprocess/veltrax/veltrax_dll.h"

namespace {

using Entries = VeltraxEntryPoints;

// No type check: callers have already ensured the index exists, and the tests show that strings,
// objects, null and 2.5 read as 0.
int IntArg(const CefV8ValueList& arguments, size_t index) {
  return arguments[index]->GetIntValue();
}

// Non-text values such as null or 17 read as empty text, as the tests show.
std::string TextArg(const CefV8ValueList& arguments, size_t index) {
  return arguments[index]->GetStringValue().ToString();
}

// False, after the debug line `format` filled with the count, when the call
// has fewer than `minimum` arguments.
bool HasArguments(const CefV8ValueList& arguments, size_t minimum, const char* format) {
  // The count is cast to int to match the %d in each caller's format.
  if (arguments.size() >= minimum) return true;
  DebugLog(format, static_cast<int>(arguments.size()));
  return false;
}

// A core id sent as text: its leading decimal integer (0 without one),
// limited to the int range.
int CoreIdFromText(const std::string& text) {
  // strtoll stops at the first non-digit and saturates at the long long limits, and the clamp then
  // fits the result into int: "12" gives 12, "x" gives 0, "99999999999" gives 2147483647.
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// Join(2, "{}") gives "2 {}"; the reports use this core-then-text form.
std::string Join(int core_id, const std::string& text) {
  return std::to_string(core_id) + " " + text;
}

// Calls the library's core-and-text export `entry` with the core and text
// arguments 0 and 1, then reports `event` (when given) with both.
void CallWithCoreAndText(const CefV8ValueList& arguments, VeltraxCoreTextFn* Entries::*entry,
                         const char* event) {
  const int core_id = IntArg(arguments, 0);
  const std::string text = TextArg(arguments, 1);
  VeltraxDll::Instance().Call(entry, core_id, text.c_str());
  // The report follows the call unconditionally; a null event, as setSpeakerCtrl passes, skips it.
  if (event) RendererReport(event, Join(core_id, text));
}

}  // namespace

VeltraxBridge::VeltraxBridge(CefRefPtr<CefV8Context> context) : context_(context) {
  // The bridge and its context belong to the renderer thread.
  CEF_REQUIRE_RENDERER_THREAD();
}

void VeltraxBridge::InitCore(const CefV8ValueList& arguments) {
  CEF_REQUIRE_RENDERER_THREAD();
  if (!HasArguments(arguments, 3, "createCore args_count < 3  %d")) return;
  const int core_id = IntArg(arguments, 0);
  const int mode = IntArg(arguments, 1);
  const std::string config = TextArg(arguments, 2);
  DebugLog("initCore %d %d %s", core_id, mode, config.c_str());
  // FindOrMake keeps any functions registered before initCore and only adds the context, which
  // callbacks for this core need before they can reach the page.
  CoreCallbackMap::Instance().FindOrMake(core_id).context = context_;
  VeltraxDll::Instance().Call(&Entries::initCore, core_id, mode, config.c_str());
  // Gives "4 2 {\"a\":1}" for initCore(4, 2, '{"a":1}').
  RendererReport("bridge_initCore", std::to_string(core_id) + " " + Join(mode, config));
  // Done last, so only a call that got this far changes the current core.
  SetCurrentCoreId(core_id);
}

void VeltraxBridge::DestroyCore(const CefV8ValueList& arguments) {
  CEF_REQUIRE_RENDERER_THREAD();
  if (!HasArguments(arguments, 1, "destroyCore args_count < 1 %d")) return;
  const int core_id = IntArg(arguments, 0);
  DebugLog("destroyCore %d", core_id);
  VeltraxDll::Instance().Call(&Entries::destroyCore, core_id);
  RendererReport("bridge_destroyCore", std::to_string(core_id));
}

void VeltraxBridge::StartRoom(const CefV8ValueList& arguments) {
  CEF_REQUIRE_RENDERER_THREAD();
  if (!HasArguments(arguments, 2, "startRoom args_count < 2 %d")) return;
  CallWithCoreAndText(arguments, &Entries::startRoom, "bridge_startRoom");
}

void VeltraxBridge::StopRoom(const CefV8ValueList& arguments) {
  CEF_REQUIRE_RENDERER_THREAD();
  if (!HasArguments(arguments, 1, "stopRoom args_count < 1 %d")) return;
  const int core_id = IntArg(arguments, 0);
  VeltraxDll::Instance().Call(&Entries::stopRoom, core_id);
  RendererReport("bridge_stopRoom", std::to_string(core_id));
}

void VeltraxBridge::SendSignalMessage(const CefV8ValueList& arguments) {
  CEF_REQUIRE_RENDERER_THREAD();
  if (!HasArguments(arguments, 2, "sendSignalMessage args_count < 2 %d")) return;
  // Goes through VeltraxDll's own method rather than Call, and sends no report.
  VeltraxDll::Instance().SendSignalMessage(IntArg(arguments, 0), TextArg(arguments, 1));
}

void VeltraxBridge::SendAudioData(const CefV8ValueList& arguments) {
  CEF_REQUIRE_RENDERER_THREAD();
  // Four arguments are needed: core, buffer, length and a value passed through.
  if (!HasArguments(arguments, 4, "sendAudioData args_count < 3 %d")) return;
  const CefRefPtr<CefV8Value>& buffer = arguments[1];
  // Typed arrays, subarrays, strings and null all fail here; only a plain ArrayBuffer passes.
  if (!buffer->IsArrayBuffer()) {
    DebugLog("sendAudioData arguments[1] is not arrayBuffer");
    return;
  }
  const int core_id = IntArg(arguments, 0);
  const int length = IntArg(arguments, 2);
  const int value = IntArg(arguments, 3);
  // The page's length is a claim: never read or allocate beyond the buffer.
  const void* bytes = buffer->GetArrayBufferData();
  // With no data pointer the buffer counts as empty.
  const size_t available = bytes ? buffer->GetArrayBufferByteLength() : 0;
  // The page's length, cut to the buffer: 100 against 4 available gives 4, and -5 or 0 gives 0.
  const size_t count = length > 0 ? std::min(static_cast<size_t>(length), available) : 0;
  // The block is reused between calls and grows only to the largest count asked for; for a count
  // of 0 it may be null.
  unsigned char* block = audio_scratch_.Reserve(count);
  // A failed reservation for a nonzero count drops the call without reaching the library.
  if (count && !block) return;
  if (count) std::memcpy(block, bytes, count);
  VeltraxDll::Instance().Call(&Entries::sendAudioData, core_id,
                              static_cast<const unsigned char*>(block), static_cast<int>(count),
                              value);
}

void VeltraxBridge::SendVideoData(const CefV8ValueList& arguments) {
  CEF_REQUIRE_RENDERER_THREAD();
  // Five arguments are needed: core, buffer and three numbers that pass through unchanged.
  if (!HasArguments(arguments, 5, "sendVideoData args_count < 3 %d")) return;
  const CefRefPtr<CefV8Value>& buffer = arguments[1];
  if (!buffer->IsArrayBuffer()) {
    DebugLog("sendVideoData arguments[1] is not arrayBuffer");
    return;
  }
  // A text core id is parsed by CoreIdFromText; anything else is read as an int.
  const int core_id =
      arguments[0]->IsString() ? CoreIdFromText(TextArg(arguments, 0)) : IntArg(arguments, 0);
  const void* bytes = buffer->GetArrayBufferData();
  // The whole byte length is copied, because this function takes no length argument.
  const size_t count = bytes ? buffer->GetArrayBufferByteLength() : 0;
  unsigned char* block = video_scratch_.Reserve(count);
  if (count && !block) return;
  if (count) std::memcpy(block, bytes, count);
  VeltraxDll::Instance().Call(&Entries::sendVideoData, core_id,
                              static_cast<const unsigned char*>(block), IntArg(arguments, 2),
                              IntArg(arguments, 3), IntArg(arguments, 4));
}

void VeltraxBridge::SetCameraCtrl(const CefV8ValueList& arguments) {
  CEF_REQUIRE_RENDERER_THREAD();
  if (!HasArguments(arguments, 2, "setCameraCtrl args_count < 2 %d")) return;
  CallWithCoreAndText(arguments, &Entries::setCameraCtrl, "bridge_setCameraCtrl");
}

void VeltraxBridge::SetMicphoneCtrl(const CefV8ValueList& arguments) {
  CEF_REQUIRE_RENDERER_THREAD();
  if (!HasArguments(arguments, 2, "setMicphoneCtrl args_count < 2 %d")) return;
  CallWithCoreAndText(arguments, &Entries::setMicphoneCtrl, "bridge_setMicphoneCtrl");
}

void VeltraxBridge::SetSpeakerCtrl(const CefV8ValueList& arguments) {
  CEF_REQUIRE_RENDERER_THREAD();
  if (!HasArguments(arguments, 2, "setSpeakerCtrl args_count < 2 %d")) return;
  // No report for the speaker function.
  CallWithCoreAndText(arguments, &Entries::setSpeakerCtrl, nullptr);
}

void VeltraxBridge::SetLogLevel(const CefV8ValueList& arguments) {
  CEF_REQUIRE_RENDERER_THREAD();
  if (!HasArguments(arguments, 2, "setLogLevel args_count < 2 %d")) return;
  // Both the core and the level are read as ints.
  VeltraxDll::Instance().Call(&Entries::setLogLevel, IntArg(arguments, 0), IntArg(arguments, 1));
}

void VeltraxBridge::RegisterSignalCommonCallBack(const CefV8ValueList& arguments) {
  // Register checks the thread and the arguments for every kind.
  Register("registerSignalCommonCallBack", VeltraxCallbackKind::kSignal, arguments);
}

void VeltraxBridge::RegisterAudioDataCallBack(const CefV8ValueList& arguments) {
  Register("registerAudioDataCallBack", VeltraxCallbackKind::kAudio, arguments);
}

void VeltraxBridge::RegisterVideoDataCallBack(const CefV8ValueList& arguments) {
  Register("registerVideoDataCallBack", VeltraxCallbackKind::kVideo, arguments);
}

void VeltraxBridge::RegisterDeviceCommonCallBack(const CefV8ValueList& arguments) {
  Register("registerDeviceCommonCallBack", VeltraxCallbackKind::kDevice, arguments);
}

void VeltraxBridge::RegisterCoreCommonCallBack(const CefV8ValueList& arguments) {
  Register("registerCoreCommonCallBack", VeltraxCallbackKind::kCore, arguments);
}

void VeltraxBridge::RegisterNetworkCommonCallBack(const CefV8ValueList& arguments) {
  Register("registerNetworkCommonCallBack", VeltraxCallbackKind::kNetwork, arguments);
}

void VeltraxBridge::RegisterLogCommonCallBack(const CefV8ValueList& arguments) {
  Register("registerLogCommonCallBack", VeltraxCallbackKind::kLog, arguments);
}

void VeltraxBridge::Register(const char* function_name, VeltraxCallbackKind kind,
                             const CefV8ValueList& arguments) {
  CEF_REQUIRE_RENDERER_THREAD();
  // Checked here rather than through HasArguments, so that the debug line can carry the function's
  // name.
  if (arguments.size() < 2) {
    DebugLog("%s args_count < 2 %d", function_name, static_cast<int>(arguments.size()));
    return;
  }
  if (!arguments[1]->IsFunction()) {
    DebugLog("%s !arguments[1]->IsFunction()", function_name);
    return;
  }
  const int core_id = IntArg(arguments, 0);
  // Makes or reuses the core's entry; registering the same kind again replaces that core's earlier
  // function.
  CoreCallbackMap::Instance().FindOrMake(core_id).function(kind) = arguments[1];
  VeltraxDll& dll = VeltraxDll::Instance();
  // The library receives the core id and the renderer's own callback for the kind, never the page
  // function itself.
  switch (kind) {
    case VeltraxCallbackKind::kVideo:
      dll.Call(&Entries::registerVideoDataCallBack, core_id, &OnVideoDataCallBack);
      break;
    case VeltraxCallbackKind::kAudio:
      dll.Call(&Entries::registerAudioDataCallBack, core_id, &OnAudioDataCallBack);
      break;
    case VeltraxCallbackKind::kSignal:
      dll.Call(&Entries::registerSignalCommonCallBack, core_id, &OnSignalCommonCallBack);
      break;
    case VeltraxCallbackKind::kDevice:
      dll.Call(&Entries::registerDeviceCommonCallBack, core_id, &OnDeviceCommonCallBack);
      break;
    case VeltraxCallbackKind::kNetwork:
      dll.Call(&Entries::registerNetworkCommonCallBack, core_id, &OnNetworkCommonCallBack);
      break;
    case VeltraxCallbackKind::kLog:
      dll.Call(&Entries::registerLogCommonCallBack, core_id, &OnLogCommonCallBack);
      break;
    case VeltraxCallbackKind::kCore:
      dll.Call(&Entries::registerCoreCommonCallBack, core_id, &OnCoreCommonCallBack);
      break;
  }
}
