#ifndef COMMON_UTIL_ANALYTICS_COLLECTOR_URL_H_
#define COMMON_UTIL_ANALYTICS_COLLECTOR_URL_H_

#include <string>

namespace analytics {

// The environment variable that points the programs at another collector
// (a test's loopback server, a user's own deployment).
inline constexpr char kCollectorUrlVariable[] = "ZUMOVA_ANALYTICS_URL";

// Where usage records go unless the deployment says otherwise: the build
// setting ZUMOVA_ANALYTICS_COLLECTOR_URL (plain HTTP, port 8006, path "/sa").
const char* DefaultCollectorUrl();

// The collector to use: the value of ZUMOVA_ANALYTICS_URL when it is set and
// not empty, else DefaultCollectorUrl().
std::string CollectorUrl();

}  // namespace analytics

#endif  // COMMON_UTIL_ANALYTICS_COLLECTOR_URL_H_
