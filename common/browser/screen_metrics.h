#ifndef COMMON_BROWSER_SCREEN_METRICS_H_
#define COMMON_BROWSER_SCREEN_METRICS_H_

#include <functional>

// The width of a full-screen window's client area: the primary monitor's
// width (monitor 0 when none is marked primary) of the default display; 0
// when there is no display. Main thread, unless a provider is installed.
int GetFullScreenClientWidth();

// Installs `provider` (an empty function restores the display's answer) and
// returns the previous one; for processes without a display.
std::function<int()> SetFullScreenWidthProvider(std::function<int()> provider);

#endif  // COMMON_BROWSER_SCREEN_METRICS_H_
