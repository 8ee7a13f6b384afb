/*
 * Opens a test media library file with dlopen and calls its vxtest_ hooks by name. Each method
 * looks its hook up with dlsym when it is called and calls it at once; nothing is cached. The
 * handle is closed when the object is destroyed, and copying is deleted, so each object holds
 * exactly one reference to the library.
 */
#ifndef TESTING_VELTRAX_STANDIN_LIBRARY_H_
#define TESTING_VELTRAX_STANDIN_LIBRARY_H_

#include <dlfcn.h>

#include <sstream>
#include <string>
#include <vector>

#include "testing/veltrax/standin_hooks.h"

// The test hooks of one stand-in media library file. Opening the file the
// renderer loads gives the same copy of the library, so the hooks see what
// the renderer did to it.
class StandInLibrary {
 public:
  // RTLD_NOW resolves every symbol at open. A failed open leaves a null handle, which ok()
  // reports.
  explicit StandInLibrary(const std::string& path)
      : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~StandInLibrary() {
    if (handle_) dlclose(handle_);
  }
  StandInLibrary(const StandInLibrary&) = delete;
  StandInLibrary& operator=(const StandInLibrary&) = delete;

  bool ok() const { return handle_ != nullptr; }

  void Reset() { Hook<VxTestResetFn>("vxtest_reset")(); }

  // The export calls since the last reset, one "name(args)" each.
  std::vector<std::string> Calls() {
    auto* calls = Hook<VxTestCallsFn>("vxtest_calls");
    // The first call, with no buffer, only answers the full length. For "a(1)\nb(2)\n" that is 10,
    // so 11 bytes are made. vxtest_calls then writes at most size - 1 bytes plus a terminator, and
    // the resize drops that terminator again.
    std::string text(calls(nullptr, 0) + 1, '\0');
    calls(&text[0], text.size());
    text.resize(text.size() - 1);
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline splits on newlines. The final newline yields no empty line, so an empty record gives
    // an empty vector.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  void SetVideoReadLength(int length) {
    Hook<VxTestSetVideoReadLengthFn>("vxtest_set_video_read_length")(length);
  }
  int FireCommon(const char* kind, int core, int value, const char* text) {
    return Hook<VxTestFireCommonFn>("vxtest_fire_common")(kind, core, value, text);
  }
  int FireCommonFromThreads(const char* kind, int core, int threads, int per_thread) {
    return Hook<VxTestFireCommonFromThreadsFn>("vxtest_fire_common_from_threads")(
        kind, core, threads, per_thread);
  }
  // null_block becomes the library's int flag: true is passed as 1, and the library then hands the
  // callback a null block.
  int FireAudio(int core, const char* name, const char* id, int length, int value,
                bool null_block = false) {
    return Hook<VxTestFireAudioFn>("vxtest_fire_audio")(core, name, id, length, value, null_block);
  }
  int FireVideo(int core, const char* name, const char* id, int length, int width, int height,
                int value, bool null_block = false) {
    return Hook<VxTestFireVideoFn>("vxtest_fire_video")(core, name, id, length, width, height,
                                                        value, null_block);
  }
  void FireDuringDestroyAll(bool on) {
    Hook<VxTestFireDuringDestroyAllFn>("vxtest_fire_during_destroy_all")(on);
  }

 private:
  template <typename Fn>
  Fn* Hook(const char* name) {
    return reinterpret_cast<Fn*>(dlsym(handle_, name));
  }

  void* handle_;
};

#endif  // TESTING_VELTRAX_STANDIN_LIBRARY_H_
