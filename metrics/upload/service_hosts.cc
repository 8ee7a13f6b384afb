/*
 * Resolves service host names from environment variables, falling back to built-in names when a
 * variable is unset or empty.
 */
#include "metrics/upload/service_hosts.h"

#include <cstdlib>

namespace qoe {
namespace {

constexpr char kCollectorHost[] = "qoe-collector.zumova.com";
constexpr char kAutoconfHost1[] = "autoconf.zumova.com";
constexpr char kAutoconfHost2[] = "autoconf-backup.zumova.com";

// Read at each call: an empty METRION_COLLECTOR_HOST still gives the built-in host.
std::string hostSetting(const char* variable, const char* builtIn) {
  const char* value = std::getenv(variable);
  return value && *value ? std::string(value) : std::string(builtIn);
}

}  // namespace

std::string collectorHost() { return hostSetting("METRION_COLLECTOR_HOST", kCollectorHost); }

std::string autoconfHost(bool first) {
  return first ? hostSetting("METRION_AUTOCONF_HOST_1", kAutoconfHost1)
               : hostSetting("METRION_AUTOCONF_HOST_2", kAutoconfHost2);
}

}  // namespace qoe
