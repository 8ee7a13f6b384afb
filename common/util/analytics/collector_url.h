#ifndef COMMON_UTIL_ANALYTICS_COLLECTOR_URL_H_
#define COMMON_UTIL_ANALYTICS_COLLECTOR_URL_H_

namespace analytics {

// Where usage records go unless the deployment says otherwise: the build
// setting ZUMOVA_ANALYTICS_COLLECTOR_URL (plain HTTP, port 8006, path "/sa").
const char* DefaultCollectorUrl();

}  // namespace analytics

#endif  // COMMON_UTIL_ANALYTICS_COLLECTOR_URL_H_
