#ifndef METRICS_UPLOAD_SERVICE_HOSTS_H_
#define METRICS_UPLOAD_SERVICE_HOSTS_H_

#include <string>

namespace qoe {

// The deployment's service hosts ("name" or "name:port"). The built-in
// values can be replaced through the environment (METRION_COLLECTOR_HOST,
// METRION_AUTOCONF_HOST_1, METRION_AUTOCONF_HOST_2), read at each use.
std::string collectorHost();
// The first autoconf host when `first`, else the second.
std::string autoconfHost(bool first);

}  // namespace qoe

#endif  // METRICS_UPLOAD_SERVICE_HOSTS_H_
