#ifndef METRICS_LIBRARY_UNLOAD_H_
#define METRICS_LIBRARY_UNLOAD_H_

#include <chrono>

namespace qoe {

// The longest the library's unload takes, in all, when every thread can be
// ended: most of it goes to the final uploads, then transfers still under way
// are cut short.
inline constexpr std::chrono::milliseconds kUnloadLimit{5000};

// Stops the entrance, sends its final uploads and ends every thread of the
// library, so that none outlives its code. Runs when the library is unloaded
// or the process ends; the library is not used afterwards.
void unloadLibrary(std::chrono::milliseconds limit);

}  // namespace qoe

#endif  // METRICS_LIBRARY_UNLOAD_H_
