#ifndef SUBPROCESS_NA_BRIDGE_STATE_H_
#define SUBPROCESS_NA_BRIDGE_STATE_H_

#include <cstdint>
#include <functional>

// Process-wide state of the NaBridge functions. Renderer main thread only.

// Whether this process has sent its update check (at most one per process).
bool UpdateCheckSent();
void SetUpdateCheckSent();

// The calendar time in whole seconds as openClass reads it, and the time of
// openClass's previous call (0 before the first).
int64_t OpenClassNow();
int64_t& LastOpenClassTime();

// Tests: a clock of their own for openClass (an empty function restores the
// system's), and all of this back to its start values.
void SetOpenClassClockForTesting(std::function<int64_t()> clock);
void ResetNaBridgeStateForTesting();

#endif  // SUBPROCESS_NA_BRIDGE_STATE_H_
