#include "testing/support/scoped_env.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

namespace {

using testing_support::ScopedEnv;

constexpr char kName[] = "ZUMOVA_SCOPED_ENV_TEST";

std::optional<std::string> Get() {
  const char* value = ::getenv(kName);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// Whatever the variable was before (unset, empty, a value), an override of
// each kind leaves it exactly so, an empty value being a value.
TEST(ScopedEnvTest, EachOverridePutsBackWhatWasThere) {
  const std::optional<std::string> befores[] = {std::nullopt, std::string(), std::string("old")};
  for (const std::optional<std::string>& before : befores) {
    SCOPED_TRACE(before ? "\"" + *before + "\"" : "(unset)");
    if (before) {
      ::setenv(kName, before->c_str(), 1);
    } else {
      ::unsetenv(kName);
    }
    {
      ScopedEnv set(kName, "new");
      EXPECT_EQ(Get(), "new");
    }
    EXPECT_EQ(Get(), before);
    {
      ScopedEnv empty(kName, "");
      EXPECT_EQ(Get(), "");
    }
    EXPECT_EQ(Get(), before);
    {
      ScopedEnv unset(kName);
      EXPECT_EQ(Get(), std::nullopt);
    }
    EXPECT_EQ(Get(), before);
  }
  ::unsetenv(kName);
}

TEST(ScopedEnvTest, NestedOverridesRestoreInReverseOrder) {
  ::unsetenv(kName);
  {
    ScopedEnv outer(kName, "outer");
    {
      ScopedEnv removed(kName);
      {
        ScopedEnv inner(kName, "inner");
        EXPECT_EQ(Get(), "inner");
      }
      EXPECT_EQ(Get(), std::nullopt);
    }
    EXPECT_EQ(Get(), "outer");
  }
  EXPECT_EQ(Get(), std::nullopt);
}

// Hour of the day at the epoch in the zone the C library holds now.
int HourAtEpoch() {
  const time_t epoch = 0;
  tm local{};
  ::localtime_r(&epoch, &local);
  return local.tm_hour;
}

TEST(ScopedTimeZoneTest, LocalTimeFollowsTheZoneInAndOut) {
  testing_support::ScopedTimeZone utc("UTC0");
  EXPECT_EQ(HourAtEpoch(), 0);
  {
    testing_support::ScopedTimeZone east("CST-8");
    EXPECT_EQ(HourAtEpoch(), 8);
  }
  EXPECT_EQ(HourAtEpoch(), 0);
}

}  // namespace
