#ifndef CEF_LIBCEF_ENGINE_BROWSER_KEY_EVENTS_H_
#define CEF_LIBCEF_ENGINE_BROWSER_KEY_EVENTS_H_

#include <gdk/gdk.h>

#include "include/cef_keyboard_handler.h"
#include "libcef/engine/browser/browser_impl.h"

namespace cef_engine {

// The Windows virtual-key code of a GDK key value (0 when it has none).
int WindowsKeyCode(guint keyval);

// EVENTFLAG_* bits of a GDK modifier state.
uint32_t EventFlags(guint state);

// The program's form of a GDK key event.
CefKeyEvent KeyEventFrom(const GdkEventKey& event);

// Offers the key to the keyboard handler; true when it handled the key.
bool HandleKeyEvent(BrowserImpl* browser, GdkEventKey* event);

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_BROWSER_KEY_EVENTS_H_
