#include "subprocess/veltrax/core_callback_map.h"
#include "include/wrapper/cef_helpers.h"

namespace {
int current_core_id = 0;
}  // namespace

CoreCallbackMap& CoreCallbackMap::Instance() {
  CEF_REQUIRE_RENDERER_THREAD();
  // Never destroyed: entries hold script values that must not be released
  // while the process tears down.
  static CoreCallbackMap* map = new CoreCallbackMap();
  return *map;
}

CoreCallbackEntry* CoreCallbackMap::Find(int core_id) {
  CEF_REQUIRE_RENDERER_THREAD();
  auto it = entries_.find(core_id);
  return it == entries_.end() ? nullptr : &it->second;
}

int CurrentCoreId() {
  CEF_REQUIRE_RENDERER_THREAD();
  return current_core_id;
}

void SetCurrentCoreId(int core_id) {
  CEF_REQUIRE_RENDERER_THREAD();
  current_core_id = core_id;
}
