#ifndef UPDATER_TESTS_SUPPORT_RENOVIX_TEST_UTIL_H_
#define UPDATER_TESTS_SUPPORT_RENOVIX_TEST_UTIL_H_

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "testing/support/wait_until.h"

namespace renovix_test {

// Runs the thread's default main context until `done` holds or a generous
// bound has passed (a safety net against hangs, not a timing check).
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::seconds bound = std::chrono::seconds(30)) {
  return testing_support::PumpUntil(done, bound);
}

inline void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << text;
  chmod(path.c_str(), mode);
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace renovix_test

#endif  // UPDATER_TESTS_SUPPORT_RENOVIX_TEST_UTIL_H_
