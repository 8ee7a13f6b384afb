#ifndef TESTING_SUPPORT_SCOPED_ENV_H_
#define TESTING_SUPPORT_SCOPED_ENV_H_

#include <optional>
#include <string>

namespace testing_support {

// Sets (or, without a value, unsets) an environment variable until the end of
// the scope, then puts back what was there before, an unset variable included.
// Nested overrides of one variable restore in reverse order of creation.
class ScopedEnv {
 public:
  ScopedEnv(const std::string& name, const std::string& value);
  explicit ScopedEnv(const std::string& name);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// TZ set to `tz` until the end of the scope; the C library's cached zone
// follows the variable in and out (localtime_r does not read TZ again).
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& tz);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<ScopedEnv> tz_;
};

}  // namespace testing_support

#endif  // TESTING_SUPPORT_SCOPED_ENV_H_
