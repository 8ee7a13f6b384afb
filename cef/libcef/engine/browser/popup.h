#ifndef CEF_LIBCEF_ENGINE_BROWSER_POPUP_H_
#define CEF_LIBCEF_ENGINE_BROWSER_POPUP_H_

#include "include/internal/cef_types_browser.h"
#include "libcef/engine/browser/browser_impl.h"

namespace cef_engine {

// Offers the page's requests for new browsers to the life-span handler (with
// the asking document as the engine names it, and whether a user gesture
// led to it) and opens the ones it allows; tells the browser's pages in the
// web process whether the browser is a popup.
void ConnectPopupSignals(BrowserImpl* browser);

// The renderer's word that one of the program's documents calls
// window.open (kMsgWindowAsked) and that the call returned
// (kMsgWindowAskEnded): a request for a new browser that comes between the
// two for exactly the URL asked names that document as its asker when the
// engine names none. Malformed parameters are dropped. UI thread.
void OnWindowAsked(BrowserImpl* browser, GVariant* parameters);
void OnWindowAskEnded(BrowserImpl* browser, GVariant* parameters);

// The disposition of a request for a new browser: links ask for tabs (a
// background tab with Control or the middle button, a window with Shift);
// script asks for a popup.
cef_window_open_disposition_t PopupDisposition(bool link_clicked, unsigned modifiers,
                                               unsigned mouse_button);

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_BROWSER_POPUP_H_
