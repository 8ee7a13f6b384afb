#ifndef TESTING_SUPPORT_WAIT_UNTIL_H_
#define TESTING_SUPPORT_WAIT_UNTIL_H_

#include <chrono>
#include <functional>

namespace testing_support {

// How often a wait looks again unless told otherwise: short against what
// tests wait for, long enough not to keep a core busy.
inline constexpr std::chrono::milliseconds kWaitInterval{5};

// Asks `done` every `interval` until it holds or `bound` has passed, and
// answers whether it held. It is asked once more when the bound has passed,
// so a condition met during the last pause counts. The bound is a guard
// against a hang, not a timing: tests wait for conditions.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound,
               std::chrono::milliseconds interval = kWaitInterval);

// WaitUntil for conditions that callbacks of this thread meet: it pauses in
// the default GLib main context (which this thread must be able to run), so
// whatever becomes ready there runs at once and is followed by a look.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds bound,
               std::chrono::milliseconds interval = kWaitInterval);

}  // namespace testing_support

#endif  // TESTING_SUPPORT_WAIT_UNTIL_H_
