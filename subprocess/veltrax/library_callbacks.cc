#include "subprocess/veltrax/library_callbacks.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "include/cef_task.h"
#include "include/cef_v8.h"
#include "include/wrapper/cef_helpers.h"
#include "subprocess/renderer_report.h"
#include "subprocess/veltrax/callback_analytics.h"
#include "subprocess/veltrax/core_callback_map.h"
#include "subprocess/veltrax/frame_block_pool.h"
#include "subprocess/veltrax/veltrax_interface.h"

namespace {

// What a value-and-text callback was given.
struct CommonCallbackCopy {
  int core_id;
  int value;
  std::string text;
};

// Gives a frame's block back to the frame pool.
struct GiveBackToPool {
  size_t size;
  void operator()(unsigned char* block) const { FrameBlockPool::ForFrames().Give(block, size); }
};
using FrameBytes = std::unique_ptr<unsigned char[], GiveBackToPool>;

// What a data callback was given; audio leaves width and height 0. The
// bytes go on to become the page's ArrayBuffer.
struct DataCallbackCopy {
  int core_id;
  std::string name;
  std::string id;
  FrameBytes bytes;
  int length;
  int width;
  int height;
  int value;
};

// A library callback's copies and the renderer task that consumes them. The
// task hands the copies to `run` (it runs once); copies of a task dropped
// unrun go with it.
template <typename Copy>
class LibraryCallbackTask : public CefTask {
 public:
  using RendererTask = void (*)(Copy copy);
  LibraryCallbackTask(RendererTask run, Copy copy) : run_(run), copy_(std::move(copy)) {}
  void Execute() override { run_(std::move(copy_)); }

 private:
  const RendererTask run_;
  Copy copy_;
  IMPLEMENT_REFCOUNTING(LibraryCallbackTask);
};

template <typename Copy>
void PostToRenderer(typename LibraryCallbackTask<Copy>::RendererTask run, Copy copy) {
  CefRefPtr<CefTask> task = new LibraryCallbackTask<Copy>(run, std::move(copy));
  CefPostTask(TID_RENDERER, task);
}

std::string CopyText(const char* text) { return text ? std::string(text) : std::string(); }

// Copies `length` bytes of `data` into a block of the frame pool; a null
// block or a negative length gives an empty block. This is the hand-over's
// only copy: the page's ArrayBuffer adopts the block.
FrameBytes CopyBytes(const unsigned char* data, int* length) {
  if (!data || *length <= 0) {
    *length = 0;
    return FrameBytes(nullptr, GiveBackToPool{0});
  }
  const size_t size = static_cast<size_t>(*length);
  FrameBytes bytes(FrameBlockPool::ForFrames().Take(size), GiveBackToPool{size});
  std::memcpy(bytes.get(), data, size);
  return bytes;
}

// Library side of every value-and-text callback. A copy that cannot be
// allocated drops the callback: the library's thread must never see an
// exception.
int PostCommon(void (*run)(CommonCallbackCopy), int core_id, int value, const char* text) {
  try {
    PostToRenderer<CommonCallbackCopy>(run, {core_id, value, CopyText(text)});
  } catch (const std::bad_alloc&) {
  }
  return 0;
}

int PostData(void (*run)(DataCallbackCopy), int core_id, const char* name, const char* id,
             const unsigned char* data, int length, int width, int height, int value) {
  try {
    FrameBytes bytes = CopyBytes(data, &length);
    PostToRenderer<DataCallbackCopy>(run, {core_id, CopyText(name), CopyText(id), std::move(bytes),
                                           length, width, height, value});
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

// Hands a frame's block back to the frame pool once the script frees the
// ArrayBuffer that adopted it. Runs on the renderer thread.
class FrameBlockRelease : public CefV8ArrayBufferReleaseCallback {
 public:
  explicit FrameBlockRelease(size_t size) : size_(size) {}
  void ReleaseBuffer(void* buffer) override {
    CEF_REQUIRE_RENDERER_THREAD();
    FrameBlockPool::ForFrames().Give(static_cast<unsigned char*>(buffer), size_);
  }

 private:
  const size_t size_;
  IMPLEMENT_REFCOUNTING(FrameBlockRelease);
};

// The page's ArrayBuffer over `bytes`, which it takes over.
CefRefPtr<CefV8Value> AdoptAsArrayBuffer(FrameBytes& bytes, int length) {
  const size_t size = static_cast<size_t>(length);
  CefRefPtr<CefV8Value> buffer =
      CefV8Value::CreateArrayBuffer(bytes.get(), size, new FrameBlockRelease(size));
  if (!buffer) return CefV8Value::CreateUndefined();
  bytes.release();
  return buffer;
}

void RunCommon(const CommonCallbackCopy& copy, VeltraxCallbackKind kind) {
  CEF_REQUIRE_RENDERER_THREAD();
  CoreCallbackEntry* entry = CoreCallbackMap::Instance().Find(copy.core_id);
  if (!entry) return;
  if (kind == VeltraxCallbackKind::kCore)
    RendererReport("bridge_appCoreCommonCallback", CoreEventTypeOf(copy.text));
  const bool called = CallPageFunction(*entry, kind, [&] {
    return CefV8ValueList{CefV8Value::CreateInt(copy.value), CefV8Value::CreateString(copy.text)};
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

void RunVideoDataCallBack(DataCallbackCopy copy) {
  CEF_REQUIRE_RENDERER_THREAD();
  CoreCallbackEntry* entry = CoreCallbackMap::Instance().Find(copy.core_id);
  if (!entry) return;
  const bool called = CallPageFunction(*entry, VeltraxCallbackKind::kVideo, [&] {
    return CefV8ValueList{CefV8Value::CreateString(copy.name),
                          CefV8Value::CreateString(copy.id),
                          AdoptAsArrayBuffer(copy.bytes, copy.length),
                          CefV8Value::CreateInt(copy.length),
                          CefV8Value::CreateInt(copy.width),
                          CefV8Value::CreateInt(copy.height),
                          CefV8Value::CreateInt(copy.value)};
  });
  if (!called) return;
  char size[32];
  std::snprintf(size, sizeof(size), "%dx%d", copy.width, copy.height);
  ReportFirstFrame(copy, VELTRAX_STREAM_VIDEO_PREVIEW, &entry->first_local_video,
                   "bridge_first_local_video", size);
  ReportFirstFrame(copy, VELTRAX_STREAM_VIDEO_REMOTE, &entry->first_remote_video,
                   "bridge_first_remote_video", size);
}

void RunAudioDataCallBack(DataCallbackCopy copy) {
  CEF_REQUIRE_RENDERER_THREAD();
  CoreCallbackEntry* entry = CoreCallbackMap::Instance().Find(copy.core_id);
  if (!entry) return;
  const bool called = CallPageFunction(*entry, VeltraxCallbackKind::kAudio, [&] {
    return CefV8ValueList{CefV8Value::CreateString(copy.name), CefV8Value::CreateString(copy.id),
                          AdoptAsArrayBuffer(copy.bytes, copy.length),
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

void RunSignalCommonCallBack(CommonCallbackCopy copy) {
  RunCommon(copy, VeltraxCallbackKind::kSignal);
}
void RunDeviceCommonCallBack(CommonCallbackCopy copy) {
  RunCommon(copy, VeltraxCallbackKind::kDevice);
}
void RunNetworkCommonCallBack(CommonCallbackCopy copy) {
  RunCommon(copy, VeltraxCallbackKind::kNetwork);
}
void RunLogCommonCallBack(CommonCallbackCopy copy) { RunCommon(copy, VeltraxCallbackKind::kLog); }
void appCoreCommonCallback(CommonCallbackCopy copy) { RunCommon(copy, VeltraxCallbackKind::kCore); }

}  // namespace

int OnVideoDataCallBack(int coreId, const char* name, const char* id, const unsigned char* data,
                        int length, int width, int height, int value) {
  return PostData(RunVideoDataCallBack, coreId, name, id, data, length, width, height, value);
}

int OnAudioDataCallBack(int coreId, const char* name, const char* id, const unsigned char* data,
                        int length, int value) {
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
