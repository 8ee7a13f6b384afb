#include "subprocess/veltrax/core_callback_map.h"

namespace {
int current_core_id = 0;
}  // namespace

CoreCallbackMap& CoreCallbackMap::Instance() {
  // Never destroyed: entries hold script values that must not be released
  // while the process tears down.
  static CoreCallbackMap* map = new CoreCallbackMap();
  return *map;
}

CoreCallbackEntry* CoreCallbackMap::Find(int core_id) {
  auto it = entries_.find(core_id);
  return it == entries_.end() ? nullptr : &it->second;
}

int CurrentCoreId() { return current_core_id; }

void SetCurrentCoreId(int core_id) { current_core_id = core_id; }
