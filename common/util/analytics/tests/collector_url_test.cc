#include "common/util/analytics/collector_url.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "testing/support/scoped_env.h"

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
  for (const Case& c : cases) {
    testing_support::ScopedEnv env(kCollectorUrlVariable);
    if (c.variable) setenv(kCollectorUrlVariable, c.variable->c_str(), 1);
    EXPECT_EQ(CollectorUrl(), c.url) << c.variable.value_or("(unset)");
  }
}

}  // namespace
}  // namespace analytics
