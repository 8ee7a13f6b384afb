#include "common/util/analytics/collector_url.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace analytics {
namespace {

TEST(CollectorUrlTest, TheEnvironmentOverridesTheBuiltInCollector) {
  struct Case {
    std::optional<std::string> variable;
    std::string url;
  };
  const Case cases[] = {
      {std::nullopt, DefaultCollectorUrl()},
      {"", DefaultCollectorUrl()},
      {"http://127.0.0.1:9/sa", "http://127.0.0.1:9/sa"},
  };
  const char* saved = getenv(kCollectorUrlVariable);
  const std::optional<std::string> restore = saved ? std::optional<std::string>(saved) : std::nullopt;
  for (const Case& c : cases) {
    if (c.variable) {
      setenv(kCollectorUrlVariable, c.variable->c_str(), 1);
    } else {
      unsetenv(kCollectorUrlVariable);
    }
    EXPECT_EQ(CollectorUrl(), c.url) << c.variable.value_or("(unset)");
  }
  if (restore) {
    setenv(kCollectorUrlVariable, restore->c_str(), 1);
  } else {
    unsetenv(kCollectorUrlVariable);
  }
}

}  // namespace
}  // namespace analytics
