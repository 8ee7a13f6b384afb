/*
 * Checks how the collector address is chosen: a non-empty value in the environment variable wins,
 * and an unset or empty one falls back to the built-in default.
 */
#include "common/util/analytics/collector_url.h"

#include <gtest/gtest.h>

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
    // The variable is cleared first, so a value from the outer environment cannot leak into the
    // unset case.
    const testing_support::ScopedEnv unset(kCollectorUrlVariable);
    std::optional<testing_support::ScopedEnv> set;
    if (c.variable) set.emplace(kCollectorUrlVariable, *c.variable);
    EXPECT_EQ(CollectorUrl(), c.url) << c.variable.value_or("(unset)");
  }
}

}  // namespace
}  // namespace analytics
