/*
 * Chooses the collector address: a non-empty environment override, else the value set at build
 * time.
 */
#include "common/util/analytics/collector_url.h"

#include <cstdlib>

namespace analytics {

const char* DefaultCollectorUrl() { return ZUMOVA_ANALYTICS_COLLECTOR_URL; }

std::string CollectorUrl() {
  const char* configured = std::getenv(kCollectorUrlVariable);
  return configured && *configured ? configured : DefaultCollectorUrl();
}

}  // namespace analytics
