/*
 * Checks the mappings from the engine's inputs to the program's values. These cover GDK key values
 * to Windows key codes and full key events, GLib and WebKit load errors and web-process end
 * reasons to the program's codes, and click state to new-window dispositions. A further test
 * checks index and id bookkeeping on a menu model under edits. Each test builds its inputs
 * directly, calls one function and compares the result, with no browser or event loop involved.
 */
#include <gdk/gdkkeysyms.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include "include/cef_menu_model.h"
#include "libcef/engine/browser/key_events.h"
#include "libcef/engine/browser/load_errors.h"
#include "libcef/engine/browser/popup.h"

namespace cef_engine {
namespace {

TEST(KeyMapTest, GdkKeysGiveWindowsCodes) {
  // Each case pairs a GDK key value with the expected Windows key code: letters give their
  // uppercase character ('a' gives 'A'), a symbol gives the key it shares (ampersand gives '7'),
  // and a dead key gives 0.
  struct Case {
    guint keyval;
    int vk;
  } cases[] = {{GDK_KEY_a, 'A'},         {GDK_KEY_I, 'I'},       {GDK_KEY_7, '7'},
               {GDK_KEY_ampersand, '7'}, {GDK_KEY_F5, 0x74},     {GDK_KEY_F12, 0x7B},
               {GDK_KEY_Return, 0x0D},   {GDK_KEY_Escape, 0x1B}, {GDK_KEY_KP_3, 0x63},
               {GDK_KEY_Left, 0x25},     {GDK_KEY_Delete, 0x2E}, {GDK_KEY_Control_R, 0x11},
               {GDK_KEY_question, 0xBF}, {GDK_KEY_dead_acute, 0}};
  // The key value is streamed on failure so a mismatch names its case.
  for (const Case& c : cases) EXPECT_EQ(WindowsKeyCode(c.keyval), c.vk) << c.keyval;
}

TEST(KeyMapTest, ModifiersAndEventType) {
  GdkEventKey event{};
  event.type = GDK_KEY_PRESS;
  event.keyval = GDK_KEY_I;
  event.state = GDK_CONTROL_MASK | GDK_SHIFT_MASK;
  // Control plus Shift on I: the key code stays the uppercase letter, while the unmodified
  // character is expected as lowercase 'i', the character without Shift applied.
  CefKeyEvent key = KeyEventFrom(event);
  EXPECT_EQ(key.type, KEYEVENT_RAWKEYDOWN);
  EXPECT_EQ(key.windows_key_code, 'I');
  EXPECT_EQ(key.modifiers, uint32_t(EVENTFLAG_CONTROL_DOWN | EVENTFLAG_SHIFT_DOWN));
  EXPECT_EQ(key.unmodified_character, u'i');
  // Reusing the event as a release with only Mod1 checks three things: press gives RAWKEYDOWN,
  // release gives KEYUP, and Mod1 maps to Alt, which also marks the key as a system key.
  event.type = GDK_KEY_RELEASE;
  event.state = GDK_MOD1_MASK;
  key = KeyEventFrom(event);
  EXPECT_EQ(key.type, KEYEVENT_KEYUP);
  EXPECT_EQ(key.modifiers, uint32_t(EVENTFLAG_ALT_DOWN));
  EXPECT_EQ(key.is_system_key, 1);
}

TEST(LoadErrorTest, EngineErrorsGiveTheProgramsCodes) {
  struct Case {
    GQuark domain;
    int code;
    cef_errorcode_t expected;
  } cases[] = {
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, ERR_CONNECTION_REFUSED},
      {G_IO_ERROR, G_IO_ERROR_CANCELLED, ERR_ABORTED},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, ERR_TIMED_OUT},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, ERR_NAME_NOT_RESOLVED},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, ERR_ABORTED},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE,
       ERR_ABORTED},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT, ERR_UNSAFE_PORT},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED, ERR_FAILED},
  };
  // Each case builds a real GError with the given domain and code; the message text plays no part,
  // and the error is freed after each check.
  for (const Case& c : cases) {
    GError* error = g_error_new_literal(c.domain, c.code, "x");
    EXPECT_EQ(LoadErrorCode(error), c.expected) << g_quark_to_string(c.domain) << c.code;
    g_error_free(error);
  }
  // A null error falls back to ERR_FAILED, the same code an unmatched WebKit network failure gets.
  EXPECT_EQ(LoadErrorCode(nullptr), ERR_FAILED);
}

TEST(LoadErrorTest, TerminationReasons) {
  EXPECT_EQ(TerminationStatus(WEBKIT_WEB_PROCESS_CRASHED), TS_PROCESS_CRASHED);
  EXPECT_EQ(TerminationStatus(WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT), TS_PROCESS_OOM);
  EXPECT_EQ(TerminationStatus(WEBKIT_WEB_PROCESS_TERMINATED_BY_API), TS_PROCESS_WAS_KILLED);
}

// With the first argument false the result is a popup whatever the rest; with it true, no
// modifiers and 1 give a foreground tab, Control or a last argument of 2 give a background tab,
// and Shift gives a new window.
TEST(PopupTest, LinksAskForTabsAndScriptForPopups) {
  EXPECT_EQ(PopupDisposition(false, 0, 0), WOD_NEW_POPUP);
  EXPECT_EQ(PopupDisposition(true, 0, 1), WOD_NEW_FOREGROUND_TAB);
  EXPECT_EQ(PopupDisposition(true, GDK_CONTROL_MASK, 1), WOD_NEW_BACKGROUND_TAB);
  EXPECT_EQ(PopupDisposition(true, 0, 2), WOD_NEW_BACKGROUND_TAB);
  EXPECT_EQ(PopupDisposition(true, GDK_SHIFT_MASK, 1), WOD_NEW_WINDOW);
}

TEST(MenuModelTest, EditsKeepOrderAndIds) {
  CefRefPtr<CefMenuModel> menu = CefMenuModel::Create();
  menu->AddItem(MENU_ID_BACK, "Back");
  menu->AddSeparator();
  menu->AddItem(MENU_ID_COPY, "Copy");
  EXPECT_EQ(menu->GetCount(), 3);
  // Inserting at index 0 shifts the rest right, so the separator moves from index 1 to 2; a
  // separator reports command id -1.
  EXPECT_TRUE(menu->InsertItemAt(0, 220, "DevTools"));
  EXPECT_EQ(menu->GetIndexOf(220), 0);
  EXPECT_EQ(menu->GetTypeAt(2), MENUITEMTYPE_SEPARATOR);
  EXPECT_EQ(menu->GetCommandIdAt(2), -1);
  // Removing by command id succeeds once; the second call finds nothing and returns false.
  EXPECT_TRUE(menu->Remove(MENU_ID_BACK));
  EXPECT_FALSE(menu->Remove(MENU_ID_BACK));
  // After Back is removed the items are DevTools, separator, Copy, so Copy sits at index 2.
  EXPECT_EQ(menu->GetLabelAt(2), "Copy");
  // Index 3 is one past the end of the three items left, so RemoveAt refuses it, and inserting at
  // 5 is refused too.
  EXPECT_FALSE(menu->RemoveAt(3));
  EXPECT_FALSE(menu->InsertItemAt(5, 1, "x"));
  EXPECT_TRUE(menu->Clear());
  EXPECT_EQ(menu->GetCount(), 0);
  // Lookups on an empty menu return MENUITEMTYPE_NONE instead of failing.
  EXPECT_EQ(menu->GetTypeAt(0), MENUITEMTYPE_NONE);
}

}  // namespace
}  // namespace cef_engine
