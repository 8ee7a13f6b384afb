#include "common/util/analytics/collector_url.h"

namespace analytics {

const char* DefaultCollectorUrl() { return ZUMOVA_ANALYTICS_COLLECTOR_URL; }

}  // namespace analytics
