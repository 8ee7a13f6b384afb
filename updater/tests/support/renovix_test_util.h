#ifndef UPDATER_TESTS_SUPPORT_RENOVIX_TEST_UTIL_H_
#define UPDATER_TESTS_SUPPORT_RENOVIX_TEST_UTIL_H_

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace renovix_test {

// Runs the thread's default main context until `done` holds or a generous
// bound has passed (a safety net against hangs, not a timing check).
inline bool PumpUntil(const std::function<bool()>& done, int bound_seconds = 30) {
  gint64 end = g_get_monotonic_time() + static_cast<gint64>(bound_seconds) * G_USEC_PER_SEC;
  while (!done()) {
    if (g_get_monotonic_time() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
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
