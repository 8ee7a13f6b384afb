/*
 * Holds the bridge's process-wide state: the one-time update-check flag and openClass's last-call
 * time, read and written through accessors that assert the renderer thread, plus a clock that
 * tests can replace.
 */
#include "subprocess/na_bridge_state.h"
#include "include/wrapper/cef_helpers.h"

#include <ctime>
#include <utility>

namespace {
bool g_update_check_sent = false;
int64_t g_last_open_class_time = 0;
std::function<int64_t()>& TestClock() {
  static auto* clock = new std::function<int64_t()>();
  return *clock;
}
}  // namespace

bool UpdateCheckSent() {
  CEF_REQUIRE_RENDERER_THREAD();
  return g_update_check_sent;
}
void SetUpdateCheckSent() {
  CEF_REQUIRE_RENDERER_THREAD();
  g_update_check_sent = true;
}

int64_t OpenClassNow() {
  CEF_REQUIRE_RENDERER_THREAD();
  const auto& clock = TestClock();
  // An empty clock, the default, falls back to time(nullptr) in whole seconds.
  return clock ? clock() : static_cast<int64_t>(time(nullptr));
}

int64_t& LastOpenClassTime() {
  CEF_REQUIRE_RENDERER_THREAD();
  return g_last_open_class_time;
}

void SetOpenClassClockForTesting(std::function<int64_t()> clock) { TestClock() = std::move(clock); }

// Neither asserts the thread nor touches the test clock.
void ResetNaBridgeStateForTesting() {
  g_update_check_sent = false;
  g_last_open_class_time = 0;
}
