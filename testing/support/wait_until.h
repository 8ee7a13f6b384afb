#ifndef TESTING_SUPPORT_WAIT_UNTIL_H_
#define TESTING_SUPPORT_WAIT_UNTIL_H_

#include <chrono>
#include <functional>

#include "platform/deadline.h"

namespace testing_support {

// How often a wait looks again unless told otherwise: short against what
// tests wait for, long enough not to keep a core busy.
inline constexpr std::chrono::milliseconds kWaitInterval{5};

// Asks `done` every `interval` until it holds or `deadline` passes, and
// answers whether it held. It is asked once more when the deadline has
// passed, so a condition met during the last pause counts. The deadline is
// a bound against a hang, not a timing: tests wait for conditions.
bool WaitUntil(const std::function<bool()>& done, const platform::Deadline& deadline,
               std::chrono::milliseconds interval = kWaitInterval);

// WaitUntil for conditions that callbacks of this thread meet: it pauses in
// the default GLib main context (which this thread must be able to run), so
// whatever becomes ready there runs at once and is followed by a look.
bool PumpUntil(const std::function<bool()>& done, const platform::Deadline& deadline,
               std::chrono::milliseconds interval = kWaitInterval);

}  // namespace testing_support

#endif  // TESTING_SUPPORT_WAIT_UNTIL_H_
