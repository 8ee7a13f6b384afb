/*
 * Gathers the machine's network interfaces from getifaddrs in two passes. Link-layer entries first
 * create one NetworkAdapter each, with its hardware address, its kind and its device flag read
 * from /sys/class/net. IPv4 entries are then attached to the adapters of the same name.
 * ListNetworkAdapters runs this gathering and then narrows the list with
 * PreferDeviceBackedAdapters, only on success. DefaultRouteInterface separately parses route table
 * text and picks, among up routes whose destination and mask are both zero, the one of lowest
 * metric.
 */
#include "platform/network_adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <net/route.h>
#include <netinet/in.h>
#include <netpacket/packet.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/directory.h"

namespace platform {

// With no device-backed adapter the list is returned whole rather than emptied: eth0 (device) and
// br0 (none) give only eth0, while br0 alone stays.
std::vector<NetworkAdapter> PreferDeviceBackedAdapters(std::vector<NetworkAdapter> all) {
  bool any_device =
      std::any_of(all.begin(), all.end(), [](const NetworkAdapter& a) { return a.has_device; });
  if (any_device) {
    all.erase(std::remove_if(all.begin(), all.end(),
                             [](const NetworkAdapter& a) { return !a.has_device; }),
              all.end());
  }
  return all;
}

AdapterListResult ListNetworkAdapters(std::vector<NetworkAdapter>* adapters, int* error) {
  const AdapterListResult result = ListAllNetworkAdapters(adapters, error);
  if (result == AdapterListResult::kOk) {
    *adapters = PreferDeviceBackedAdapters(std::move(*adapters));
  }
  return result;
}

AdapterListResult ListAllNetworkAdapters(std::vector<NetworkAdapter>* adapters, int* error) {
  // Cleared before anything can fail, so a failed call leaves an empty list.
  adapters->clear();
  if (error) *error = 0;
  struct ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) {
    int err = errno;
    if (error) *error = err;
    // ENOMEM gets its own result; `*error` holds errno for both failure results.
    return err == ENOMEM ? AdapterListResult::kOutOfMemory : AdapterListResult::kFailed;
  }
  std::vector<NetworkAdapter> found;
  for (struct ifaddrs* it = list; it; it = it->ifa_next) {
    // Only packet-family entries carry a hardware address, so adapters are made from these alone,
    // one per entry.
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_PACKET) continue;
    if (it->ifa_flags & IFF_LOOPBACK) continue;
    const auto* ll = reinterpret_cast<const struct sockaddr_ll*>(it->ifa_addr);
    // An address shorter than six bytes cannot fill `mac`, so that interface is skipped.
    if (ll->sll_halen < 6) continue;
    NetworkAdapter a;
    a.name = it->ifa_name;
    std::copy(ll->sll_addr, ll->sll_addr + 6, a.mac.begin());
    const std::string sys = "/sys/class/net/" + a.name;
    // The wireless entry is checked first, so an interface with both that entry and Ethernet
    // hardware type gets 71.
    if (PathExists(sys + "/wireless")) {
      a.type = 71;
    } else if (ll->sll_hatype == ARPHRD_ETHER) {
      a.type = 6;
    }
    a.has_device = PathExists(sys + "/device");
    found.push_back(std::move(a));
  }
  // This pass runs after every adapter exists, so an IPv4 entry listed before its link entry still
  // finds it. An address whose interface has no adapter is dropped.
  for (struct ifaddrs* it = list; it; it = it->ifa_next) {
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const struct sockaddr_in*>(it->ifa_addr);
    if (!::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
    for (NetworkAdapter& a : found) {
      if (a.name == it->ifa_name) a.ipv4.push_back(text);
    }
  }
  ::freeifaddrs(list);
  *adapters = std::move(found);
  return AdapterListResult::kOk;
}

std::string DefaultRouteInterface(const std::string& route_table) {
  std::istringstream lines(route_table);
  std::string line;
  // Without this header line the first route would be parsed as data.
  std::getline(lines, line);  // the column titles
  std::string best;
  unsigned long best_metric = 0;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name, destination, gateway, flags, references, use, metric, mask;
    if (!(fields >> name >> destination >> gateway >> flags >> references >> use >> metric >>
          mask)) {
      continue;
    }
    char* end = nullptr;
    const unsigned long flag_bits = std::strtoul(flags.c_str(), &end, 16);
    // Flags, destination and mask are hexadecimal. A route counts only when it is up and both
    // destination and mask are zero, for example flags "0003", destination "00000000".
    if (*end != '\0' || !(flag_bits & RTF_UP)) continue;
    if (std::strtoul(destination.c_str(), &end, 16) != 0 || *end != '\0') continue;
    if (std::strtoul(mask.c_str(), &end, 16) != 0 || *end != '\0') continue;
    const unsigned long route_metric = std::strtoul(metric.c_str(), &end, 10);
    if (*end != '\0') continue;
    // Only a strictly lower metric replaces the choice, so a tie keeps the earlier line; metrics
    // 600 then 100 pick the second.
    if (best.empty() || route_metric < best_metric) {
      best = name;
      best_metric = route_metric;
    }
  }
  return best;
}

std::string DefaultRouteInterface() {
  // An unreadable file yields empty text, and so an empty name.
  std::ifstream in("/proc/net/route");
  std::ostringstream table;
  table << in.rdbuf();
  return DefaultRouteInterface(table.str());
}

}  // namespace platform
