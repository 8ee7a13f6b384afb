/*
 * Turns GDK key events into the program's CefKeyEvent and offers them to the client's keyboard
 * handler. WindowsKeyCode first tries ranges for letters, digits, keypad digits and function keys,
 * then the shifted-digit string, then the kKeys table, and answers 0 when nothing matches.
 * EventFlags turns modifier and button bits into flags. KeyEventFrom combines both with the key's
 * characters. HandleKeyEvent calls OnPreKeyEvent first and calls OnKeyEvent only when that did not
 * take the key.
 */
#include "libcef/engine/browser/key_events.h"

#include <gdk/gdkkeysyms.h>

namespace cef_engine {
namespace {

// One GDK key value and the code it maps to; several key values can share a code, such as a key
// and its shifted form.
struct KeyPair {
  guint keyval;
  int vk;
};

// Keys whose code is not a letter, digit or function key.
// clang-format off
constexpr KeyPair kKeys[] = {
    {GDK_KEY_BackSpace, 0x08}, {GDK_KEY_Tab, 0x09},        {GDK_KEY_ISO_Left_Tab, 0x09},
    {GDK_KEY_Clear, 0x0C},     {GDK_KEY_Return, 0x0D},     {GDK_KEY_KP_Enter, 0x0D},
    {GDK_KEY_Shift_L, 0x10},   {GDK_KEY_Shift_R, 0x10},    {GDK_KEY_Control_L, 0x11},
    {GDK_KEY_Control_R, 0x11}, {GDK_KEY_Alt_L, 0x12},      {GDK_KEY_Alt_R, 0x12},
    {GDK_KEY_Pause, 0x13},     {GDK_KEY_Caps_Lock, 0x14},  {GDK_KEY_Escape, 0x1B},
    {GDK_KEY_space, 0x20},     {GDK_KEY_Page_Up, 0x21},    {GDK_KEY_Page_Down, 0x22},
    {GDK_KEY_End, 0x23},       {GDK_KEY_Home, 0x24},       {GDK_KEY_Left, 0x25},
    {GDK_KEY_Up, 0x26},        {GDK_KEY_Right, 0x27},      {GDK_KEY_Down, 0x28},
    {GDK_KEY_Print, 0x2C},     {GDK_KEY_Insert, 0x2D},     {GDK_KEY_Delete, 0x2E},
    {GDK_KEY_Super_L, 0x5B},   {GDK_KEY_Super_R, 0x5C},    {GDK_KEY_Menu, 0x5D},
    {GDK_KEY_KP_Multiply, 0x6A}, {GDK_KEY_KP_Add, 0x6B},   {GDK_KEY_KP_Subtract, 0x6D},
    {GDK_KEY_KP_Decimal, 0x6E}, {GDK_KEY_KP_Divide, 0x6F}, {GDK_KEY_Num_Lock, 0x90},
    {GDK_KEY_Scroll_Lock, 0x91}, {GDK_KEY_semicolon, 0xBA}, {GDK_KEY_colon, 0xBA},
    {GDK_KEY_equal, 0xBB},     {GDK_KEY_plus, 0xBB},       {GDK_KEY_comma, 0xBC},
    {GDK_KEY_less, 0xBC},      {GDK_KEY_minus, 0xBD},      {GDK_KEY_underscore, 0xBD},
    {GDK_KEY_period, 0xBE},    {GDK_KEY_greater, 0xBE},    {GDK_KEY_slash, 0xBF},
    {GDK_KEY_question, 0xBF},  {GDK_KEY_grave, 0xC0},      {GDK_KEY_asciitilde, 0xC0},
    {GDK_KEY_bracketleft, 0xDB}, {GDK_KEY_braceleft, 0xDB}, {GDK_KEY_backslash, 0xDC},
    {GDK_KEY_bar, 0xDC},       {GDK_KEY_bracketright, 0xDD}, {GDK_KEY_braceright, 0xDD},
    {GDK_KEY_apostrophe, 0xDE}, {GDK_KEY_quotedbl, 0xDE},
};
// clang-format on

// Shifted digits on a US layout give their digit's key.
constexpr char kShiftedDigits[] = ")!@#$%^&*(";

}  // namespace

// Lower- and upper-case letters share a code: GDK_KEY_b and GDK_KEY_B both give 'B'. Keypad digits
// count up from 0x60, so KP_3 gives 0x63, and F5 gives 0x70 + 4 = 0x74. The ranges are tried
// before the loops, so a value inside a range never reaches the tables.
int WindowsKeyCode(guint keyval) {
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 'A' + static_cast<int>(keyval - GDK_KEY_a);
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return 'A' + static_cast<int>(keyval - GDK_KEY_A);
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return '0' + static_cast<int>(keyval - GDK_KEY_0);
  if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9)
    return 0x60 + static_cast<int>(keyval - GDK_KEY_KP_0);
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24)
    return 0x70 + static_cast<int>(keyval - GDK_KEY_F1);
  // A printable ASCII key value equals its character, so '@', at index 2 of kShiftedDigits, gives
  // '2' and ')' gives '0'.
  for (int i = 0; i < 10; ++i) {
    if (keyval == static_cast<guint>(kShiftedDigits[i])) return '0' + i;
  }
  for (const KeyPair& k : kKeys) {
    if (k.keyval == keyval) return k.vk;
  }
  return 0;
}

// MOD1 is read as Alt and MOD2 as Num Lock; other modifier bits are dropped.
uint32_t EventFlags(guint state) {
  uint32_t flags = EVENTFLAG_NONE;
  if (state & GDK_SHIFT_MASK) flags |= EVENTFLAG_SHIFT_DOWN;
  if (state & GDK_CONTROL_MASK) flags |= EVENTFLAG_CONTROL_DOWN;
  if (state & GDK_MOD1_MASK) flags |= EVENTFLAG_ALT_DOWN;
  if (state & GDK_LOCK_MASK) flags |= EVENTFLAG_CAPS_LOCK_ON;
  if (state & GDK_MOD2_MASK) flags |= EVENTFLAG_NUM_LOCK_ON;
  if (state & GDK_BUTTON1_MASK) flags |= EVENTFLAG_LEFT_MOUSE_BUTTON;
  if (state & GDK_BUTTON2_MASK) flags |= EVENTFLAG_MIDDLE_MOUSE_BUTTON;
  if (state & GDK_BUTTON3_MASK) flags |= EVENTFLAG_RIGHT_MOUSE_BUTTON;
  return flags;
}

CefKeyEvent KeyEventFrom(const GdkEventKey& event) {
  CefKeyEvent key;
  // Every type other than a release, a press included, becomes RAWKEYDOWN.
  key.type = event.type == GDK_KEY_RELEASE ? KEYEVENT_KEYUP : KEYEVENT_RAWKEYDOWN;
  key.windows_key_code = WindowsKeyCode(event.keyval);
  key.native_key_code = static_cast<int>(event.keyval);
  key.modifiers = EventFlags(event.state);
  // Each keypad key value from KP_Space through KP_9 also gets the key-pad flag.
  if (event.keyval >= GDK_KEY_KP_Space && event.keyval <= GDK_KEY_KP_9) {
    key.modifiers |= EVENTFLAG_IS_KEY_PAD;
  }
  // Alt held marks the key as a system key.
  key.is_system_key = (event.state & GDK_MOD1_MASK) ? 1 : 0;
  const gunichar ch = gdk_keyval_to_unicode(event.keyval);
  // A key with no character gives 0, and a character outside the basic plane does not fit one
  // char16_t and also gives 0.
  key.character = ch <= 0xFFFF ? static_cast<char16_t>(ch) : 0;
  const gunichar lower = gdk_keyval_to_unicode(gdk_keyval_to_lower(event.keyval));
  // The unmodified character is the lower-case form, so Shift+A gives 'A' as its character and 'a'
  // here.
  key.unmodified_character = lower <= 0xFFFF ? static_cast<char16_t>(lower) : 0;
  return key;
}

bool HandleKeyEvent(BrowserImpl* raw, GdkEventKey* event) {
  // Holds a reference so the browser lives through the handler calls even if one of them closes
  // it. With no client or no handler the key is left to the view.
  CefRefPtr<BrowserImpl> browser(raw);
  CefRefPtr<CefKeyboardHandler> handler =
      browser->client() ? browser->client()->GetKeyboardHandler() : nullptr;
  if (!handler) return false;
  const CefKeyEvent key = KeyEventFrom(*event);
  bool is_shortcut = false;
  if (handler->OnPreKeyEvent(browser, key, reinterpret_cast<GdkEvent*>(event), &is_shortcut)) {
    return true;
  }
  return handler->OnKeyEvent(browser, key, reinterpret_cast<GdkEvent*>(event));
}

}  // namespace cef_engine
