#ifndef COMMON_UTIL_MACHINE_ID_H_
#define COMMON_UTIL_MACHINE_ID_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One network adapter, in the order the system lists them.
struct AdapterInfo {
  std::vector<std::string> ipAddresses;  // IPv4 address texts
  std::string mac;  // "%.2x-%.2x-%.2x-%.2x-%.2x-%.2x"
  std::string description;  // the interface name here
  std::string name;  // the interface name
  int32_t type = 0;  // 6 Ethernet, 71 wireless, 1 other
};

// Appends one AdapterInfo per adapter (interfaces backed by a device when
// there are any, else every non-loopback interface with a hardware address).
// Returns 0; -1 when memory ran out, 1 when the system call failed (each
// with a line on standard output).
int GetAdapterInfoList(std::vector<AdapterInfo>* list);

// The machine id: the `mac` of the last listed adapter, or "unknown" for the
// rest of the process when the list cannot be read. With no adapter at all
// the id is "" and the next call tries again. Any thread may call.
std::string GetMachineId();

// Tests replace the adapter list (an empty function restores the system's)
// and forget the kept id.
using AdapterListSource = std::function<int(std::vector<AdapterInfo>* list)>;
void SetAdapterListSourceForTesting(AdapterListSource source);
void ResetMachineIdForTesting();

#endif  // COMMON_UTIL_MACHINE_ID_H_
