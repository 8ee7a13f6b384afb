#ifndef CEF_LIBCEF_ENGINE_BROWSER_CONTEXT_MENU_H_
#define CEF_LIBCEF_ENGINE_BROWSER_CONTEXT_MENU_H_

#include <webkit2/webkit2.h>

#include "libcef/engine/browser/browser_impl.h"

namespace cef_engine {

// The program's id of an engine menu action, or -1 when it has none.
int MenuIdForAction(WebKitContextMenuAction action);

// Lets the context-menu handler edit the engine's menu: the menu is turned
// into a model, handed to OnBeforeContextMenu, and rebuilt from what the
// handler left. The program's own entries call OnContextMenuCommand when
// chosen. Answers false when nothing is left to show.
bool ShowContextMenu(BrowserImpl* browser, WebKitContextMenu* menu, GdkEvent* event,
                     WebKitHitTestResult* hit);

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_BROWSER_CONTEXT_MENU_H_
