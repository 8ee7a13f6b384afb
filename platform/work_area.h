#ifndef PLATFORM_WORK_AREA_H_
#define PLATFORM_WORK_AREA_H_

#include <functional>
#include <optional>

namespace platform {

// The part of the primary monitor that windows may use (without panels).
struct WorkArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

using WorkAreaProvider = std::function<std::optional<WorkArea>()>;

// The installed provider's answer when one is installed; otherwise the work
// area of the primary monitor (monitor 0 when none is marked primary) of the
// default GDK display, which exists once the program has initialised GTK.
// GDK is then asked on the calling thread, so call from the main thread.
// Empty when there is no display and no provider.
std::optional<WorkArea> GetWorkArea();

// Installs `provider` (an empty function restores the default) and returns
// the previous one. Processes without a display (the web process, tests)
// install one that answers from elsewhere.
WorkAreaProvider SetWorkAreaProvider(WorkAreaProvider provider);

}  // namespace platform

#endif  // PLATFORM_WORK_AREA_H_
