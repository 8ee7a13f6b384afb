#ifndef PLATFORM_APP_WINDOW_H_
#define PLATFORM_APP_WINDOW_H_

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// The program's top-level window and the child views inside it, over GTK.
// Handles are the widgets' addresses as numbers (0: none), the same values
// the browser layer uses for its window handles. Everything here runs on the
// main thread after the toolkit has been initialised.
using WidgetHandle = unsigned long;

struct WindowRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const WindowRect& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
};

// What the window reports. Each may be empty.
struct AppWindowEvents {
  // The user or the program asked to close. True: handled here (the window
  // stays unless the handler destroyed it); false: the window is destroyed.
  std::function<bool()> close_requested;
  // The window is going; called once, before its children go.
  std::function<void()> destroyed;
  // Minimised (true) or back from it (false).
  std::function<void(bool minimised)> minimised_changed;
  // The client area has this new size.
  std::function<void(int width, int height)> client_resized;
  // The window received the keyboard focus.
  std::function<void()> focused;
};

// A top-level window titled `title`, with a solid background of `rgb`
// (0xRRGGBB) wherever no child paints, at `bounds` (the toolkit's default
// place and size when empty). Its client area holds children placed by
// PlaceChild at given rectangles; children never make the window larger.
// Not shown yet. 0 when the toolkit is not running.
WidgetHandle CreateAppWindow(const std::string& title, const WindowRect& bounds, uint32_t rgb,
                             AppWindowEvents events);

enum class ShowMode { kNormal, kMinimised, kMaximised };
void ShowAppWindow(WidgetHandle window, ShowMode mode);
void HideWidget(WidgetHandle widget);
// Destroys the window (or a child): `destroyed` runs, its children go.
void DestroyWidget(WidgetHandle widget);
// Asks the window to close, as the close button does; runs `close_requested`
// later from the main loop.
void PostCloseRequest(WidgetHandle window);

// Outer position and size.
void SetAppWindowBounds(WidgetHandle window, const WindowRect& bounds);
WindowRect GetAppWindowBounds(WidgetHandle window);
// (0, 0, client width, client height).
WindowRect GetClientRect(WidgetHandle window);
// The window cannot be made smaller than this, by the user or the program.
void SetAppWindowMinSize(WidgetHandle window, int width, int height);
// Whether the window manager draws a frame and title bar around it.
bool IsDecorated(WidgetHandle window);
void SetDecorated(WidgetHandle window, bool decorated);
// The whole monitor the window is on, in desktop coordinates.
WindowRect ScreenRectOf(WidgetHandle window);
// Where any widget (a browser's view, say) lies on the desktop, with its
// size; empty while it is not shown.
WindowRect WidgetScreenRect(WidgetHandle widget);
std::string AppWindowTitle(WidgetHandle window);

// The container a browser view is put into; children are placed by
// PlaceChild. The same for the life of the window.
WidgetHandle ClientArea(WidgetHandle window);
// Moves and sizes a child of the client area.
void PlaceChild(WidgetHandle child, const WindowRect& rect);
// Sizes a child without moving it.
void ResizeChild(WidgetHandle child, int width, int height);
void ShowChild(WidgetHandle child);
bool IsChildVisible(WidgetHandle child);
// Takes the child out of its window without destroying it (the caller then
// destroys or keeps it).
void DetachChild(WidgetHandle child);
void FocusChild(WidgetHandle child);

}  // namespace platform

#endif  // PLATFORM_APP_WINDOW_H_
