#include "subprocess/veltrax/library_callbacks.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "include/cef_task.h"
#include "include/cef_v8.h"
#include "subprocess/veltrax/callback_analytics.h"
#include "subprocess/veltrax/core_callback_map.h"
#include "subprocess/veltrax/veltrax_interface.h"
#include "subprocess/renderer_report.h"

namespace {

// What a value-and-text callback was given.
struct CommonCallbackCopy {
  int core_id;
  int value;
  std::string text;
};

// What a data callback was given; audio leaves width and height 0.
struct DataCallbackCopy {
  int core_id;
  std::string name;
  std::string id;
  std::unique_ptr<unsigned char[]> bytes;
  int length;
  int width;
  int height;
  int value;
};

// A library callback's copies and the renderer task that consumes them. The
// copies go with the task once it has run (or was dropped unrun).
template <typename Copy>
class LibraryCallbackTask : public CefTask {
 public:
  using RendererTask = void (*)(const Copy& copy);
  LibraryCallbackTask(RendererTask run, Copy copy) : run_(run), copy_(std::move(copy)) {}
  void Execute() override { run_(copy_); }

 private:
  const RendererTask run_;
  const Copy copy_;
  IMPLEMENT_REFCOUNTING(LibraryCallbackTask);
};

template <typename Copy>
void PostToRenderer(typename LibraryCallbackTask<Copy>::RendererTask run, Copy copy) {
  CefRefPtr<CefTask> task = new LibraryCallbackTask<Copy>(run, std::move(copy));
  CefPostTask(TID_RENDERER, task);
}

std::string CopyText(const char* text) { return text ? std::string(text) : std::string(); }

// Copies `length` bytes of `data`; a null block or a negative length gives
// an empty block. The bytes are not cleared first: the copy overwrites them.
std::unique_ptr<unsigned char[]> CopyBytes(const unsigned char* data, int* length) {
  if (!data || *length <= 0) {
    *length = 0;
    return nullptr;
  }
  std::unique_ptr<unsigned char[]> bytes(new unsigned char[static_cast<size_t>(*length)]);
  std::memcpy(bytes.get(), data, static_cast<size_t>(*length));
  return bytes;
}

// Library side of every value-and-text callback. A copy that cannot be
// allocated drops the callback: the library's thread must never see an
// exception.
int PostCommon(void (*run)(const CommonCallbackCopy&), int core_id, int value,
               const char* text) {
  try {
    PostToRenderer<CommonCallbackCopy>(run, {core_id, value, CopyText(text)});
  } catch (const std::bad_alloc&) {
  }
  return 0;
}

int PostData(void (*run)(const DataCallbackCopy&), int core_id, const char* name,
             const char* id, const unsigned char* data, int length, int width, int height,
             int value) {
  try {
    std::unique_ptr<unsigned char[]> bytes = CopyBytes(data, &length);
    PostToRenderer<DataCallbackCopy>(run, {core_id, CopyText(name), CopyText(id),
                                           std::move(bytes), length, width, height, value});
  } catch (const std::bad_alloc&) {
  }
  return 0;
}

// --- Renderer main thread from here on.

// Calls the kept page function of `kind` inside the core's kept context with
// the arguments `make_arguments` builds there (script objects need a current
// context). False when the entry lacks either, or its context has been
// released. The function's result and any exception it threw are dropped.
template <typename MakeArguments>
bool CallPageFunction(const CoreCallbackEntry& entry, VeltraxCallbackKind kind,
                      MakeArguments make_arguments) {
  // Own references: the page function may register another function or
  // initialise the core again before it returns.
  CefRefPtr<CefV8Context> context = entry.context;
  CefRefPtr<CefV8Value> function = entry.functions[static_cast<int>(kind)];
  if (!context || !function || !context->Enter()) return false;
  function->ExecuteFunction(nullptr, make_arguments());
  function->ClearException();
  context->Exit();
  return true;
}

CefRefPtr<CefV8Value> NewArrayBuffer(const unsigned char* bytes, int length) {
  CefRefPtr<CefV8Value> buffer =
      CefV8Value::CreateArrayBufferWithCopy(bytes, static_cast<size_t>(length));
  return buffer ? buffer : CefV8Value::CreateUndefined();
}

void RunCommon(const CommonCallbackCopy& copy, VeltraxCallbackKind kind) {
  CoreCallbackEntry* entry = CoreCallbackMap::Instance().Find(copy.core_id);
  if (!entry) return;
  if (kind == VeltraxCallbackKind::kCore)
    RendererReport("bridge_appCoreCommonCallback", CoreEventTypeOf(copy.text));
  const bool called = CallPageFunction(*entry, kind, [&] {
    return CefV8ValueList{CefV8Value::CreateInt(copy.value),
                          CefV8Value::CreateString(copy.text)};
  });
  if (!called || kind != VeltraxCallbackKind::kLog) return;
  if (std::optional<LogLineEvent> event = LogLineEventOf(copy.text))
    RendererReport(event->event_id, event->sender);
}

// Reports the first frame of a stream once per core: `flag` is the core's
// flag of the stream named `stream`.
void ReportFirstFrame(const DataCallbackCopy& copy, const char* stream, bool* flag,
                      const char* event, const std::string& sender) {
  if (*flag || copy.name != stream) return;
  RendererReport(event, sender);
  *flag = true;
}

void RunVideoDataCallBack(const DataCallbackCopy& copy) {
  CoreCallbackEntry* entry = CoreCallbackMap::Instance().Find(copy.core_id);
  if (!entry) return;
  const bool called = CallPageFunction(*entry, VeltraxCallbackKind::kVideo, [&] {
    return CefV8ValueList{CefV8Value::CreateString(copy.name), CefV8Value::CreateString(copy.id),
                          NewArrayBuffer(copy.bytes.get(), copy.length),
                          CefV8Value::CreateInt(copy.length), CefV8Value::CreateInt(copy.width),
                          CefV8Value::CreateInt(copy.height), CefV8Value::CreateInt(copy.value)};
  });
  if (!called) return;
  char size[32];
  std::snprintf(size, sizeof(size), "%dx%d", copy.width, copy.height);
  ReportFirstFrame(copy, VELTRAX_STREAM_VIDEO_PREVIEW, &entry->first_local_video,
                   "bridge_first_local_video", size);
  ReportFirstFrame(copy, VELTRAX_STREAM_VIDEO_REMOTE, &entry->first_remote_video,
                   "bridge_first_remote_video", size);
}

void RunAudioDataCallBack(const DataCallbackCopy& copy) {
  CoreCallbackEntry* entry = CoreCallbackMap::Instance().Find(copy.core_id);
  if (!entry) return;
  const bool called = CallPageFunction(*entry, VeltraxCallbackKind::kAudio, [&] {
    return CefV8ValueList{CefV8Value::CreateString(copy.name), CefV8Value::CreateString(copy.id),
                          NewArrayBuffer(copy.bytes.get(), copy.length),
                          CefV8Value::CreateInt(copy.length), CefV8Value::CreateInt(copy.value)};
  });
  if (!called) return;
  char sender[32];
  std::snprintf(sender, sizeof(sender), "%u %u", static_cast<unsigned>(copy.length),
                static_cast<unsigned>(copy.value));
  ReportFirstFrame(copy, VELTRAX_STREAM_AUDIO_PREVIEW, &entry->first_local_audio,
                   "bridge_first_local_audio", sender);
  ReportFirstFrame(copy, VELTRAX_STREAM_AUDIO_REMOTE, &entry->first_remote_audio,
                   "bridge_first_remote_audio", sender);
}

void RunSignalCommonCallBack(const CommonCallbackCopy& copy) {
  RunCommon(copy, VeltraxCallbackKind::kSignal);
}
void RunDeviceCommonCallBack(const CommonCallbackCopy& copy) {
  RunCommon(copy, VeltraxCallbackKind::kDevice);
}
void RunNetworkCommonCallBack(const CommonCallbackCopy& copy) {
  RunCommon(copy, VeltraxCallbackKind::kNetwork);
}
void RunLogCommonCallBack(const CommonCallbackCopy& copy) {
  RunCommon(copy, VeltraxCallbackKind::kLog);
}
void appCoreCommonCallback(const CommonCallbackCopy& copy) {
  RunCommon(copy, VeltraxCallbackKind::kCore);
}

}  // namespace

int OnVideoDataCallBack(int coreId, const char* name, const char* id,
                        const unsigned char* data, int length, int width, int height,
                        int value) {
  return PostData(RunVideoDataCallBack, coreId, name, id, data, length, width, height, value);
}

int OnAudioDataCallBack(int coreId, const char* name, const char* id,
                        const unsigned char* data, int length, int value) {
  return PostData(RunAudioDataCallBack, coreId, name, id, data, length, 0, 0, value);
}

int OnSignalCommonCallBack(int coreId, int value, const char* text) {
  return PostCommon(RunSignalCommonCallBack, coreId, value, text);
}

int OnDeviceCommonCallBack(int coreId, int value, const char* text) {
  return PostCommon(RunDeviceCommonCallBack, coreId, value, text);
}

int OnNetworkCommonCallBack(int coreId, int value, const char* text) {
  return PostCommon(RunNetworkCommonCallBack, coreId, value, text);
}

int OnLogCommonCallBack(int coreId, int value, const char* text) {
  return PostCommon(RunLogCommonCallBack, coreId, value, text);
}

int OnCoreCommonCallBack(int coreId, int value, const char* text) {
  return PostCommon(appCoreCommonCallback, coreId, value, text);
}
