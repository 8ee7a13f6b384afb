#ifndef PLATFORM_X11_WINDOWS_H_
#define PLATFORM_X11_WINDOWS_H_

#include <sys/types.h>

#include <optional>
#include <string>

namespace platform {

// A window of the X display named by $DISPLAY; 0 is no window.
using X11WindowId = unsigned long;

// Each call opens its own connection to the display and closes it again, so
// these work before (and apart from) the program's own toolkit. Without a
// display they find nothing and do nothing. Call from one thread at a time.

// A top-level window whose title (_NET_WM_NAME, else WM_NAME) equals `title`
// exactly; 0 when there is none. Looks at the window manager's client list
// when one is published, otherwise at the root's children and their children
// (windows a manager without that list has framed), so it works with no
// window manager at all.
X11WindowId FindTopLevelWindowByTitle(const std::string& title);

// On the X display named `display` (a DISPLAY value; "" names none): a
// top-level window titled `title` whose _NET_WM_PID is `owner`, or that names
// no process (it may be the owner's). Nothing when that display cannot be
// opened from here; 0 when it shows no such window.
std::optional<X11WindowId> FindTopLevelWindowOf(const std::string& display,
                                                const std::string& title, pid_t owner);

// The id of the process that owns `window` (its _NET_WM_PID); 0 when unknown.
pid_t WindowProcessId(X11WindowId window);

// The window's title as FindTopLevelWindowByTitle reads it; "" when none.
std::string WindowTitle(X11WindowId window);

// Whether `window` exists on the display.
bool IsWindow(X11WindowId window);

// Maps and raises the window, asks the window manager to restore and
// activate it (and to flip it above the others and back), and gives it the
// input focus. False when it is not a window.
bool RaiseAndActivateWindow(X11WindowId window);
// The same for a window of the X display named `display`.
bool RaiseAndActivateWindow(X11WindowId window, const std::string& display);

}  // namespace platform

#endif  // PLATFORM_X11_WINDOWS_H_
