#include "testing/support/wait_until.h"

#include <glib.h>

#include <algorithm>

#include "platform/deadline.h"

namespace testing_support {
namespace {

// The one loop of both waits; `pause` waits at most the time given.
template <typename Pause>
bool LookUntil(const std::function<bool()>& done, std::chrono::milliseconds bound,
               std::chrono::milliseconds interval, Pause pause) {
  const platform::Deadline deadline = platform::Deadline::After(bound);
  // After the last pause, which ends at the deadline, `done` is asked again.
  while (!done()) {
    if (deadline.Passed()) return false;
    pause(std::min(interval, deadline.Remaining()));
  }
  return true;
}

gboolean EndPause(gpointer) { return G_SOURCE_REMOVE; }

}  // namespace

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound,
               std::chrono::milliseconds interval) {
  return LookUntil(done, bound, interval, [](std::chrono::milliseconds pause) {
    // A poll without descriptors: a pause on the monotonic clock that a
    // signal does not cut short.
    platform::PollUntil(nullptr, 0, platform::Deadline::After(pause));
  });
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds bound,
               std::chrono::milliseconds interval) {
  return LookUntil(done, bound, interval, [](std::chrono::milliseconds pause) {
    // The pause is spent in the main context: what becomes ready in it runs
    // at once and ends the pause, so a callback is never kept waiting.
    GSource* timeout = g_timeout_source_new(static_cast<guint>(pause.count()));
    g_source_set_callback(timeout, &EndPause, nullptr, nullptr);
    g_source_attach(timeout, nullptr);
    g_main_context_iteration(nullptr, TRUE);
    g_source_destroy(timeout);
    g_source_unref(timeout);
  });
}

}  // namespace testing_support
