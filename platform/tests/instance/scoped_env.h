#ifndef PLATFORM_TESTS_INSTANCE_SCOPED_ENV_H_
#define PLATFORM_TESTS_INSTANCE_SCOPED_ENV_H_

#include <stdlib.h>

#include <optional>
#include <string>

// Sets an environment variable (an empty value removes it) until the end of
// the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    if (value.empty()) {
      ::unsetenv(name);
    } else {
      ::setenv(name, value.c_str(), 1);
    }
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1); else ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

#endif  // PLATFORM_TESTS_INSTANCE_SCOPED_ENV_H_
