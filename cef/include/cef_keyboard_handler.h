#ifndef CEF_INCLUDE_CEF_KEYBOARD_HANDLER_H_
#define CEF_INCLUDE_CEF_KEYBOARD_HANDLER_H_

#include <cstdint>

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/internal/cef_types_browser.h"

// A key event as the program sees it: Windows virtual-key codes and
// EVENTFLAG_* modifiers, whatever the platform's own codes are.
struct CefKeyEvent {
  cef_key_event_type_t type = KEYEVENT_RAWKEYDOWN;
  uint32_t modifiers = 0;
  int windows_key_code = 0;
  // The platform's key value (a GDK keyval here).
  int native_key_code = 0;
  int is_system_key = 0;
  char16_t character = 0;
  char16_t unmodified_character = 0;
  int focus_on_editable_field = 0;
};

// Keys, before the page sees them. UI thread.
class CefKeyboardHandler : public virtual CefBaseRefCounted {
 public:
  // Answer true when the program handled the key; the page then does not
  // see it.
  virtual bool OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event,
                             CefEventHandle os_event, bool* is_keyboard_shortcut) {
    (void)browser;
    (void)event;
    (void)os_event;
    (void)is_keyboard_shortcut;
    return false;
  }
  // A key that OnPreKeyEvent left to the page; true keeps it from the page.
  virtual bool OnKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event,
                          CefEventHandle os_event) {
    (void)browser;
    (void)event;
    (void)os_event;
    return false;
  }
};

#endif  // CEF_INCLUDE_CEF_KEYBOARD_HANDLER_H_
