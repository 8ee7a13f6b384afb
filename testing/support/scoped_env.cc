/*
 * Saves, overrides and restores one environment variable per ScopedEnv; ScopedTimeZone wraps one
 * for TZ and calls tzset on both sides.
 */
#include "testing/support/scoped_env.h"

#include <stdlib.h>
#include <time.h>

namespace testing_support {

ScopedEnv::ScopedEnv(const std::string& name, const std::string& value) : ScopedEnv(name) {
  ::setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnv::ScopedEnv(const std::string& name) : name_(name) {
  if (const char* previous = ::getenv(name_.c_str())) previous_ = previous;
  ::unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (previous_) {
    ::setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedTimeZone::ScopedTimeZone(const std::string& tz) {
  tz_.emplace("TZ", tz);
  ::tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  // The variable goes back first, so tzset then reads the restored value.
  tz_.reset();
  ::tzset();
}

}  // namespace testing_support
