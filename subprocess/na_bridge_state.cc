#include "subprocess/na_bridge_state.h"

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

bool UpdateCheckSent() { return g_update_check_sent; }
void SetUpdateCheckSent() { g_update_check_sent = true; }

int64_t OpenClassNow() {
  const auto& clock = TestClock();
  return clock ? clock() : static_cast<int64_t>(time(nullptr));
}

int64_t& LastOpenClassTime() { return g_last_open_class_time; }

void SetOpenClassClockForTesting(std::function<int64_t()> clock) {
  TestClock() = std::move(clock);
}

void ResetNaBridgeStateForTesting() {
  g_update_check_sent = false;
  g_last_open_class_time = 0;
}
