// A stand-in for the classroom media library: every export of the library's
// interface, recording what it was called with, and test hooks that make the
// callbacks the real library makes, from threads of their own.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "subprocess/veltrax/veltrax_interface.h"
#include "testing/veltrax/standin_hooks.h"

// Marks each declaration for export from the shared object, whatever the build's default
// visibility, so the renderer's loader and dlsym find it.
#define VX_EXPORT __attribute__((visibility("default")))

#ifndef VELTRAX_STANDIN_VERSION
// This is the text getVersion answers unless the build defines another.
#define VELTRAX_STANDIN_VERSION "standin"
#endif

extern "C" {
// The names are declared with the interface's own function types. A definition below whose
// signature differs then conflicts with this C-linkage declaration and fails to compile.
VX_EXPORT VeltraxInitCoreFn initCore;
VX_EXPORT VeltraxCoreFn destroyCore;
VX_EXPORT VeltraxCoreTextFn startRoom;
VX_EXPORT VeltraxCoreFn stopRoom;
VX_EXPORT VeltraxSetLogLevelFn setLogLevel;
VX_EXPORT VeltraxSendAudioDataFn sendAudioData;
VX_EXPORT VeltraxSendVideoDataFn sendVideoData;
VX_EXPORT VeltraxCoreTextFn setCameraCtrl;
VX_EXPORT VeltraxCoreTextFn setMicphoneCtrl;
#ifndef VELTRAX_STANDIN_WITHOUT_SPEAKER_CTRL
// A build that defines VELTRAX_STANDIN_WITHOUT_SPEAKER_CTRL leaves this export out, so the library
// lacks that symbol.
VX_EXPORT VeltraxCoreTextFn setSpeakerCtrl;
#endif
VX_EXPORT VeltraxCoreTextFn sendSignalMessage;
VX_EXPORT VeltraxGetVersionFn getVersion;
VX_EXPORT VeltraxIsSupportFaceDetectFn isSupportFaceDetect;
VX_EXPORT VeltraxSetFaceConfigFn setFaceConfig;
VX_EXPORT VeltraxSetCloudConfigFn setCloudConfig;
VX_EXPORT VeltraxDestroyAllFn destroyAll;
VX_EXPORT VeltraxSetAppTypeFn setAppType;
VX_EXPORT VeltraxSetDllLoadDirFn setDllLoadDir;
VX_EXPORT VeltraxRegisterCommonFn registerSignalCommonCallBack;
VX_EXPORT VeltraxRegisterCommonFn registerNetworkCommonCallBack;
VX_EXPORT VeltraxRegisterCommonFn registerLogCommonCallBack;
VX_EXPORT VeltraxRegisterCommonFn registerCoreCommonCallBack;
VX_EXPORT VeltraxRegisterCommonFn registerDeviceCommonCallBack;
VX_EXPORT VeltraxRegisterAudioFn registerAudioDataCallBack;
VX_EXPORT VeltraxRegisterVideoFn registerVideoDataCallBack;

VX_EXPORT VxTestResetFn vxtest_reset;
VX_EXPORT VxTestCallsFn vxtest_calls;
VX_EXPORT VxTestSetVideoReadLengthFn vxtest_set_video_read_length;
VX_EXPORT VxTestFireCommonFn vxtest_fire_common;
VX_EXPORT VxTestFireCommonFromThreadsFn vxtest_fire_common_from_threads;
VX_EXPORT VxTestFireAudioFn vxtest_fire_audio;
VX_EXPORT VxTestFireVideoFn vxtest_fire_video;
VX_EXPORT VxTestFireDuringDestroyAllFn vxtest_fire_during_destroy_all;
}

namespace {

// Everything the library remembers; exports run on the renderer's thread,
// the fire hooks on the test's, callbacks on threads of their own.
struct State {
  std::mutex lock;
  std::vector<std::string> calls;
  // Common callbacks are keyed by (kind, coreId). Registering the same pair again replaces the
  // callback, and one core can hold one callback of each kind.
  std::map<std::pair<std::string, int>, VeltraxCommonCallBack> common;
  std::map<int, VeltraxAudioDataCallBack> audio;
  std::map<int, VeltraxVideoDataCallBack> video;
  // This is how many sendVideoData bytes to read and record. It is 0 until a test sets it.
  int video_read_length = 0;
  bool fire_during_destroy_all = false;
};

// Allocated once and never freed, so the state stays usable even when exports or callback threads
// run late in process exit.
State& state() {
  static State* s = new State();
  return *s;
}

// The lock is held across the file append as well. Lines from different threads therefore never
// interleave, and the file keeps the same order as the calls vector.
void Record(std::string call) {
  std::lock_guard<std::mutex> hold(state().lock);
  // A test of the running program cannot reach this process's memory.
  if (const char* path = std::getenv("VXTEST_RECORD_FILE")) {
    if (FILE* file = std::fopen(path, "a")) {
      std::fprintf(file, "%s\n", call.c_str());
      std::fclose(file);
    }
  }
  state().calls.push_back(std::move(call));
}

// A null text shows as "<null>", so it is told apart from an empty text, which shows as nothing.
std::string Text(const char* text) { return text ? text : "<null>"; }

// A null block or a length of 0 or less gives "". Each byte becomes two lower-case digits, so 0x3A
// gives "3a".
std::string Hex(const unsigned char* data, int length) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; data && i < length; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

// Each wchar_t is encoded as one code point. For example, U+00E9 is below 0x800, so it gives
// 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
std::string Utf8(const wchar_t* wide) {
  std::string out;
  for (; wide && *wide; ++wide) {
    const unsigned c = static_cast<unsigned>(*wide);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Parts are joined by commas, each as it is. An empty first part adds no comma before the next.
std::string Args(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += ",";
    out += part;
  }
  return out;
}

int RecordCoreText(const char* name, int core, const char* text) {
  Record(std::string(name) + "(" + Args({std::to_string(core), Text(text)}) + ")");
  return 0;
}

// Recording comes before taking the lock because Record takes the same non-recursive mutex itself.
int RegisterCommon(const char* kind, const char* name, int core, VeltraxCommonCallBack cb) {
  Record(std::string(name) + "(" + std::to_string(core) + ")");
  std::lock_guard<std::mutex> hold(state().lock);
  state().common[{kind, core}] = cb;
  return 0;
}

// Only the function pointer is copied out, and the lock is released before the caller fires it. A
// callback that calls an export, which records and so locks, does not deadlock.
VeltraxCommonCallBack FindCommon(const std::string& kind, int core) {
  std::lock_guard<std::mutex> hold(state().lock);
  auto it = state().common.find({kind, core});
  return it == state().common.end() ? nullptr : it->second;
}

// Calls `cb` from a thread of its own with the library's own copy of `text`,
// which it overwrites as soon as the callback has returned.
void FireCommonOnThread(VeltraxCommonCallBack cb, int core, int value, const char* text) {
  // The text is copied into the thread. After the callback returns, the copy is overwritten with
  // 'X', so a receiver that kept the pointer instead of copying sees garbage. is_null keeps a null
  // text null.
  std::thread thread([cb, core, value, owned = text ? std::string(text) : std::string(),
                      is_null = text == nullptr]() mutable {
    cb(core, value, is_null ? nullptr : owned.c_str());
    owned.assign(owned.size(), 'X');
  });
  // Joining means the hook returns only once the callback has finished.
  thread.join();
}

// A negative length gives an empty pattern.
std::vector<unsigned char> Pattern(int length) {
  std::vector<unsigned char> bytes(length > 0 ? static_cast<size_t>(length) : 0);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = VxTestPatternByte(static_cast<int>(i));
  return bytes;
}

// A page reaches the library only through its exports: a signal text of the
// form told in standin_hooks.h makes the library answer with the callback it
// names, from a thread of its own, as the real one answers the room's signals.
void FireOnSignalText(int core, const char* text) {
  static constexpr char kPrefix[] = "vxtest:fire ";
  static constexpr int kMaxLength = 1 << 24;
  // sizeof(kPrefix) - 1 leaves out the terminator, so the 12 characters of "vxtest:fire " are
  // compared.
  if (!text || std::strncmp(text, kPrefix, sizeof(kPrefix) - 1) != 0) return;
  std::istringstream in(text + sizeof(kPrefix) - 1);
  std::string kind;
  in >> kind;
  if (kind == "video") {
    std::string name, id;
    int length = 0, width = 0, height = 0, value = 0;
    // "vxtest:fire video cam 7 16 4 2 1" gives name cam, id 7, length 16, width 4, height 2 and
    // value 1. A line that does not parse, or a length outside 0 to 1<<24 (16777216), fires
    // nothing.
    if (in >> name >> id >> length >> width >> height >> value && length >= 0 &&
        length <= kMaxLength)
      vxtest_fire_video(core, name.c_str(), id.c_str(), length, width, height, value, 0);
    return;
  }
  // Other kinds need an integer value. The rest after whitespace is the text, so "vxtest:fire
  // signal 3 hi there" fires value 3 with text "hi there". An unknown kind finds no callback and
  // fires nothing.
  int value = 0;
  if (!(in >> value)) return;
  std::string rest;
  std::getline(in >> std::ws, rest);
  vxtest_fire_common(kind.c_str(), core, value, rest.c_str());
}

}  // namespace

extern "C" {

int initCore(int coreId, int mode, const char* config) {
  Record("initCore(" + Args({std::to_string(coreId), std::to_string(mode), Text(config)}) + ")");
  return 0;
}

int destroyCore(int coreId) {
  Record("destroyCore(" + std::to_string(coreId) + ")");
  return 0;
}

int startRoom(int coreId, const char* text) { return RecordCoreText("startRoom", coreId, text); }

int stopRoom(int coreId) {
  Record("stopRoom(" + std::to_string(coreId) + ")");
  return 0;
}

int setLogLevel(int coreId, int level) {
  Record("setLogLevel(" + Args({std::to_string(coreId), std::to_string(level)}) + ")");
  return 0;
}

// The block is reused by the caller's next call: record (copy) it now.
int sendAudioData(int coreId, const unsigned char* data, int length, int value) {
  // Hex reads length bytes from the block.
  Record("sendAudioData(" +
         Args({std::to_string(coreId), Hex(data, length), std::to_string(length),
               std::to_string(value)}) +
         ")");
  return 0;
}

// No length comes with the block: read only as much as the test vouched for.
int sendVideoData(int coreId, const unsigned char* data, int a, int b, int c) {
  // The length is copied under the lock, which is released before Record locks it again.
  int read_length;
  {
    std::lock_guard<std::mutex> hold(state().lock);
    read_length = state().video_read_length;
  }
  Record("sendVideoData(" +
         Args({std::to_string(coreId), Hex(data, read_length), std::to_string(a), std::to_string(b),
               std::to_string(c)}) +
         ")");
  return 0;
}

int setCameraCtrl(int coreId, const char* text) {
  return RecordCoreText("setCameraCtrl", coreId, text);
}

int setMicphoneCtrl(int coreId, const char* text) {
  return RecordCoreText("setMicphoneCtrl", coreId, text);
}

#ifndef VELTRAX_STANDIN_WITHOUT_SPEAKER_CTRL
int setSpeakerCtrl(int coreId, const char* text) {
  return RecordCoreText("setSpeakerCtrl", coreId, text);
}
#endif

int sendSignalMessage(int coreId, const char* text) {
  // The signal is recorded before anything it fires, so the call list shows it ahead of whatever
  // the callback causes.
  RecordCoreText("sendSignalMessage", coreId, text);
  FireOnSignalText(coreId, text);
  return 0;
}

// getVersion and isSupportFaceDetect are not recorded. isSupportFaceDetect always answers 0.
const char* getVersion(void) { return VELTRAX_STANDIN_VERSION; }

int isSupportFaceDetect(void) { return 0; }

int setFaceConfig(const char* config) {
  Record("setFaceConfig(" + Text(config) + ")");
  return 0;
}

int setAppType(int type) {
  Record("setAppType(" + std::to_string(type) + ")");
  return 0;
}

int setCloudConfig(const char* key, const char* value) {
  Record("setCloudConfig(" + Args({Text(key), Text(value)}) + ")");
  return 0;
}

int destroyAll(void) {
  Record("destroyAll()");
  // Callbacks are copied under the lock and fired after it is released, one at a time. Each runs
  // on its own thread with value 0, and the next starts only after that thread is joined.
  // Registrations stay in place after destroyAll.
  std::vector<std::pair<std::pair<std::string, int>, VeltraxCommonCallBack>> fire;
  {
    std::lock_guard<std::mutex> hold(state().lock);
    if (state().fire_during_destroy_all) fire.assign(state().common.begin(), state().common.end());
  }
  for (const auto& [key, cb] : fire) FireCommonOnThread(cb, key.second, 0, "destroyAll");
  return 0;
}

int setDllLoadDir(const wchar_t* dir) {
  Record("setDllLoadDir(" + Utf8(dir) + ")");
  return 0;
}

int registerSignalCommonCallBack(int coreId, VeltraxCommonCallBack cb) {
  return RegisterCommon("signal", "registerSignalCommonCallBack", coreId, cb);
}

int registerNetworkCommonCallBack(int coreId, VeltraxCommonCallBack cb) {
  return RegisterCommon("network", "registerNetworkCommonCallBack", coreId, cb);
}

int registerLogCommonCallBack(int coreId, VeltraxCommonCallBack cb) {
  return RegisterCommon("log", "registerLogCommonCallBack", coreId, cb);
}

int registerCoreCommonCallBack(int coreId, VeltraxCommonCallBack cb) {
  return RegisterCommon("core", "registerCoreCommonCallBack", coreId, cb);
}

int registerDeviceCommonCallBack(int coreId, VeltraxCommonCallBack cb) {
  return RegisterCommon("device", "registerDeviceCommonCallBack", coreId, cb);
}

int registerAudioDataCallBack(int coreId, VeltraxAudioDataCallBack cb) {
  Record("registerAudioDataCallBack(" + std::to_string(coreId) + ")");
  std::lock_guard<std::mutex> hold(state().lock);
  state().audio[coreId] = cb;
  return 0;
}

int registerVideoDataCallBack(int coreId, VeltraxVideoDataCallBack cb) {
  Record("registerVideoDataCallBack(" + std::to_string(coreId) + ")");
  std::lock_guard<std::mutex> hold(state().lock);
  state().video[coreId] = cb;
  return 0;
}

// Only memory is cleared here. Lines already appended to VXTEST_RECORD_FILE remain.
void vxtest_reset(void) {
  std::lock_guard<std::mutex> hold(state().lock);
  state().calls.clear();
  state().common.clear();
  state().audio.clear();
  state().video.clear();
  state().video_read_length = 0;
  state().fire_during_destroy_all = false;
}

unsigned long vxtest_calls(char* out, unsigned long size) {
  std::string all;
  {
    std::lock_guard<std::mutex> hold(state().lock);
    for (const std::string& call : state().calls) all += call + "\n";
  }
  // A null buffer or a size of 0 writes nothing. With size 5 and 10 bytes recorded, 4 bytes and a
  // terminator are written and 10 is answered.
  if (out && size) {
    const size_t n = all.size() < size - 1 ? all.size() : size - 1;
    std::memcpy(out, all.data(), n);
    out[n] = '\0';
  }
  return all.size();
}

void vxtest_set_video_read_length(int length) {
  std::lock_guard<std::mutex> hold(state().lock);
  state().video_read_length = length;
}

int vxtest_fire_common(const char* kind, int coreId, int value, const char* text) {
  VeltraxCommonCallBack cb = FindCommon(kind, coreId);
  if (!cb) return 0;
  FireCommonOnThread(cb, coreId, value, text);
  return 1;
}

int vxtest_fire_common_from_threads(const char* kind, int coreId, int threads, int perThread) {
  VeltraxCommonCallBack cb = FindCommon(kind, coreId);
  if (!cb) return 0;
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t) {
    // The threads run at once, so the callback is entered concurrently. With perThread 3, thread
    // 1's third call carries value 1*3+2 = 5 and text "t1-2".
    running.emplace_back([cb, coreId, t, perThread] {
      for (int i = 0; i < perThread; ++i) {
        std::string text = "t" + std::to_string(t) + "-" + std::to_string(i);
        cb(coreId, t * perThread + i, text.c_str());
        text.assign(text.size(), 'X');
      }
    });
  }
  for (std::thread& thread : running) thread.join();
  // The count is computed from the arguments, not counted as the callbacks run.
  return threads * perThread;
}

int vxtest_fire_audio(int coreId, const char* name, const char* id, int length, int value,
                      int nullBlock) {
  VeltraxAudioDataCallBack cb;
  {
    std::lock_guard<std::mutex> hold(state().lock);
    auto it = state().audio.find(coreId);
    if (it == state().audio.end()) return 0;
    cb = it->second;
  }
  // The name and id are copied on the callback thread before the call. After it returns, the bytes
  // are set to 0xEE and the strings to 'X', so a receiver that kept any of them sees the change.
  std::thread thread([=] {
    std::vector<unsigned char> bytes = Pattern(length);
    std::string own_name = name, own_id = id;
    cb(coreId, own_name.c_str(), own_id.c_str(), nullBlock ? nullptr : bytes.data(), length, value);
    if (!bytes.empty()) std::memset(bytes.data(), 0xEE, bytes.size());
    own_name.assign(own_name.size(), 'X');
    own_id.assign(own_id.size(), 'X');
  });
  thread.join();
  return 1;
}

int vxtest_fire_video(int coreId, const char* name, const char* id, int length, int width,
                      int height, int value, int nullBlock) {
  VeltraxVideoDataCallBack cb;
  {
    std::lock_guard<std::mutex> hold(state().lock);
    auto it = state().video.find(coreId);
    if (it == state().video.end()) return 0;
    cb = it->second;
  }
  std::thread thread([=] {
    std::vector<unsigned char> bytes = Pattern(length);
    std::string own_name = name, own_id = id;
    cb(coreId, own_name.c_str(), own_id.c_str(), nullBlock ? nullptr : bytes.data(), length, width,
       height, value);
    if (!bytes.empty()) std::memset(bytes.data(), 0xEE, bytes.size());
    own_name.assign(own_name.size(), 'X');
    own_id.assign(own_id.size(), 'X');
  });
  thread.join();
  return 1;
}

void vxtest_fire_during_destroy_all(int on) {
  std::lock_guard<std::mutex> hold(state().lock);
  // Any nonzero value turns firing on.
  state().fire_during_destroy_all = on != 0;
}

}  // extern "C"
