#ifndef SUBPROCESS_VELTRAX_CORE_CALLBACK_MAP_H_
#define SUBPROCESS_VELTRAX_CORE_CALLBACK_MAP_H_

#include <map>

#include "include/cef_v8.h"

// The kinds of callback the media library makes, one kept page function each.
enum class VeltraxCallbackKind { kVideo, kAudio, kSignal, kDevice, kNetwork, kLog, kCore };
constexpr int kVeltraxCallbackKinds = 7;

// What the renderer keeps per media core: the script context of the core's
// initCore, the page function of each callback kind, and whether the first
// frame of each stream has been reported.
struct CoreCallbackEntry {
  CefRefPtr<CefV8Context> context;
  CefRefPtr<CefV8Value> functions[kVeltraxCallbackKinds];
  bool first_remote_video = false;
  bool first_remote_audio = false;
  bool first_local_video = false;
  bool first_local_audio = false;

  CefRefPtr<CefV8Value>& function(VeltraxCallbackKind kind) {
    return functions[static_cast<int>(kind)];
  }
};

// The per-core entries, made by initCore or the first register call of a
// core and kept for the life of the process. Renderer main thread only: the
// library's threads never touch it.
class CoreCallbackMap {
 public:
  // The process's one map.
  static CoreCallbackMap& Instance();

  // The core's entry, made when missing. References stay valid: entries are
  // never removed.
  CoreCallbackEntry& FindOrMake(int core_id) { return entries_[core_id]; }
  // The core's entry, or null.
  CoreCallbackEntry* Find(int core_id);

  // Drops every entry (and the script values it holds).
  void ClearForTesting() { entries_.clear(); }

 private:
  std::map<int, CoreCallbackEntry> entries_;
};

// The core id of the last initCore that passed its argument check; 0 before.
// Renderer main thread only.
int CurrentCoreId();
void SetCurrentCoreId(int core_id);

#endif  // SUBPROCESS_VELTRAX_CORE_CALLBACK_MAP_H_
