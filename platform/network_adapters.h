#ifndef PLATFORM_NETWORK_ADAPTERS_H_
#define PLATFORM_NETWORK_ADAPTERS_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// One network interface with a hardware address, as the system lists it.
struct NetworkAdapter {
  std::string name;
  std::array<uint8_t, 6> mac{};  // the first six bytes of the hardware address
  std::vector<std::string> ipv4;  // dotted IPv4 addresses, in list order
  int type = 1;  // 6 Ethernet, 71 wireless, 1 anything else
  bool has_device = false;  // backed by a device (/sys/class/net/<if>/device)
};

enum class AdapterListResult { kOk, kOutOfMemory, kFailed };

// Lists the non-loopback interfaces that have a hardware address of at least
// six bytes. When some of them are backed by a device, only those are kept,
// so the list does not change when virtual interfaces come and go.
// On kFailed, `*error` holds the errno of the failed call.
AdapterListResult ListNetworkAdapters(std::vector<NetworkAdapter>* adapters, int* error);

// The selection rule above, on an already gathered list.
std::vector<NetworkAdapter> PreferDeviceBackedAdapters(std::vector<NetworkAdapter> all);

// Every interface ListNetworkAdapters looks at, before the selection rule.
AdapterListResult ListAllNetworkAdapters(std::vector<NetworkAdapter>* adapters, int* error);

// The interface that carries the IPv4 default route (the one of lowest
// metric) in the kernel's route table text, as /proc/net/route shows it;
// empty when there is no default route.
std::string DefaultRouteInterface(const std::string& route_table);
// The same for this machine.
std::string DefaultRouteInterface();

}  // namespace platform

#endif  // PLATFORM_NETWORK_ADAPTERS_H_
