/*
 * Derives a machine id from the network adapter list and keeps it in one mutex-guarded state
 * shared by all callers. GetAdapterInfoList turns the platform's adapter records into AdapterInfo
 * entries with MAC texts. GetMachineId fills the id from that list, or from a test source, while
 * the id is empty. The testing hooks swap the source or clear the id under the same mutex.
 */
#include "common/util/machine_id.h"

#include <cstdio>
#include <mutex>

#include "platform/network_adapters.h"
#include "platform/win_error.h"

namespace {

struct MachineIdState {
  std::mutex mutex;
  std::string id;
  AdapterListSource source;
};

MachineIdState& State() {
  static MachineIdState state;
  return state;
}

std::string MacText(const std::array<uint8_t, 6>& mac) {
  // 17 characters for six hex pairs and five dashes, plus the terminator; byte 0x0a prints as
  // "0a".
  char text[18];
  std::snprintf(text, sizeof text, "%.2x-%.2x-%.2x-%.2x-%.2x-%.2x", mac[0], mac[1], mac[2], mac[3],
                mac[4], mac[5]);
  return text;
}

}  // namespace

int GetAdapterInfoList(std::vector<AdapterInfo>* list) {
  std::vector<platform::NetworkAdapter> adapters;
  int err = 0;
  switch (platform::ListNetworkAdapters(&adapters, &err)) {
    case platform::AdapterListResult::kOutOfMemory:
      std::printf("Error allocating memory needed to call GetAdaptersinfo\n");
      return -1;
    case platform::AdapterListResult::kFailed:
      std::printf("GetAdaptersInfo failed with error: %d\n", platform::Win32ErrorFromErrno(err));
      return 1;
    case platform::AdapterListResult::kOk:
      break;
  }
  for (platform::NetworkAdapter& a : adapters) {
    AdapterInfo info;
    info.ipAddresses = std::move(a.ipv4);
    info.mac = MacText(a.mac);
    info.description = a.name;
    info.name = a.name;
    info.type = a.type;
    list->push_back(std::move(info));
  }
  return 0;
}

std::string GetMachineId() {
  MachineIdState& s = State();
  // Held for every call: while the id is still "" a later call recomputes it.
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.id.empty()) return s.id;
  std::vector<AdapterInfo> adapters;
  // An empty source function means none was set, so the system list is read.
  int result = s.source ? s.source(&adapters) : GetAdapterInfoList(&adapters);
  if (result != 0) s.id = "unknown";
  for (const AdapterInfo& a : adapters) s.id = a.mac;
  return s.id;
}

void SetAdapterListSourceForTesting(AdapterListSource source) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().source = std::move(source);
}

void ResetMachineIdForTesting() {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().id.clear();
}
