/*
 * Tests the X11 window helpers against one Xvfb server started for the whole suite. No window
 * manager runs, so windows stay as created and input focus goes only where a call puts it. Each
 * test opens its own connection through DISPLAY and builds windows directly, setting _NET_WM_NAME,
 * _NET_WM_PID or the older WM_NAME, then checks that the platform functions find, describe and
 * raise them. Several tests point DISPLAY at an unusable name to show which functions follow the
 * environment and which use the display passed to them.
 */
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>

// gtest first: Xlib defines macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/x11_windows.h"
#include "testing/xvfb/xvfb_server.h"

namespace {

// One Xvfb for the whole program, without a window manager.
zumova_testing::XvfbServer* g_server = nullptr;

class X11WindowsTest : public ::testing::Test {
 protected:
  // The 1920 by 1040 server is shared by every test in the suite and deleted after the last one;
  // SetUp checks that it started.
  static void SetUpTestSuite() { g_server = new zumova_testing::XvfbServer(1920, 1040); }
  static void TearDownTestSuite() {
    delete g_server;
    g_server = nullptr;
  }
  // DISPLAY is set before XOpenDisplay(nullptr), so both this connection and the platform
  // functions under test reach the Xvfb; tests that later change DISPLAY keep this already open
  // connection.
  void SetUp() override {
    ASSERT_TRUE(g_server->ok()) << "Xvfb did not start";
    ::setenv("DISPLAY", g_server->display().c_str(), 1);
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
  }

  // Creates an unmapped, borderless 200 by 100 window at 10,10. XSync makes sure the window exists
  // on the server before the platform code, on its own connection, looks for it.
  Window NewWindow(Window parent) {
    Window w = XCreateSimpleWindow(display_, parent, 10, 10, 200, 100, 0, 0, 0);
    XSync(display_, False);
    return w;
  }
  // The title is stored as UTF-8 bytes in format 8, so titles outside ASCII, such as the one in
  // the first test, compare byte for byte.
  void SetNetWmName(Window w, const std::string& title) {
    XChangeProperty(display_, w, XInternAtom(display_, "_NET_WM_NAME", False),
                    XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    XSync(display_, False);
  }
  // Xlib takes format-32 property data as an array of long on the client side, hence the long; one
  // item is written.
  void SetPid(Window w, long pid) {
    XChangeProperty(display_, w, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XSync(display_, False);
  }
  Window Root() const { return DefaultRootWindow(display_); }

  Display* display_ = nullptr;
};

TEST_F(X11WindowsTest, FindsByExactTitleWithItsProcess) {
  const std::string title = "在线课堂 Zumova";
  // `other` carries the title plus a suffix, so only an exact comparison picks `main`, and the
  // prefix check below shows a shorter title finds nothing.
  Window other = NewWindow(Root());
  SetNetWmName(other, title + " (2)");
  Window main = NewWindow(Root());
  SetNetWmName(main, title);
  SetPid(main, 4242);

  EXPECT_EQ(platform::FindTopLevelWindowByTitle(title), main);
  EXPECT_EQ(platform::WindowTitle(main), title);
  EXPECT_EQ(platform::WindowProcessId(main), 4242);
  EXPECT_EQ(platform::WindowProcessId(other), 0) << "no _NET_WM_PID";
  EXPECT_EQ(platform::FindTopLevelWindowByTitle("在线课堂"), 0u) << "a prefix is not a match";

  XDestroyWindow(display_, main);
  XDestroyWindow(display_, other);
  XSync(display_, False);
  // Once destroyed, the windows yield 0 from the lookups and false from IsWindow, rather than an
  // error.
  EXPECT_EQ(platform::FindTopLevelWindowByTitle(title), 0u);
  EXPECT_FALSE(platform::IsWindow(main));
  EXPECT_EQ(platform::WindowProcessId(main), 0);
}

// A window of a given process on a named display: another process's window
// of the same title is not it, one that names no process may be.
TEST_F(X11WindowsTest, FindsTheWindowOfAProcessOnANamedDisplay) {
  const std::string title = "Zumova";
  const std::string here = g_server->display();
  Window others = NewWindow(Root());
  SetNetWmName(others, title);
  SetPid(others, 1111);
  ::setenv("DISPLAY", ":none", 1);  // the named display counts, not this one

  // Only another process's window carries the title, so the result is an engaged 0: the display
  // was reached but held no match for pid 2222.
  EXPECT_EQ(platform::FindTopLevelWindowOf(here, title, 2222), std::optional<unsigned long>(0));
  Window mine = NewWindow(Root());
  SetNetWmName(mine, title);
  SetPid(mine, 2222);
  EXPECT_EQ(platform::FindTopLevelWindowOf(here, title, 2222), std::optional<unsigned long>(mine));
  EXPECT_EQ(platform::FindTopLevelWindowOf(here, title, 1111),
            std::optional<unsigned long>(others));
  XDestroyWindow(display_, mine);
  // `unnamed` has no _NET_WM_PID, so once pid 2222's own window is gone it counts as that
  // process's window.
  Window unnamed = NewWindow(Root());
  SetNetWmName(unnamed, title);
  EXPECT_EQ(platform::FindTopLevelWindowOf(here, title, 2222),
            std::optional<unsigned long>(unnamed));

  // The window is raised on the named display even though DISPLAY is unusable; with no window
  // manager, focus goes straight to it.
  EXPECT_TRUE(platform::RaiseAndActivateWindow(unnamed, here));
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  EXPECT_EQ(focus, unnamed);

  // Nothing to look at is not "no window"; an empty name is not $DISPLAY.
  ::setenv("DISPLAY", here.c_str(), 1);
  // Neither an unopenable display nor an empty name falls back to DISPLAY, which works again at
  // this point: both give nullopt, and raising fails.
  for (const std::string& display : {std::string(":none"), std::string()}) {
    EXPECT_EQ(platform::FindTopLevelWindowOf(display, title, 2222), std::nullopt) << display;
    EXPECT_FALSE(platform::RaiseAndActivateWindow(unnamed, display)) << display;
  }
  XDestroyWindow(display_, others);
  XDestroyWindow(display_, unnamed);
  XSync(display_, False);
}

TEST_F(X11WindowsTest, OldStyleNameAndFramedWindows) {
  Window plain = NewWindow(Root());
  XStoreName(display_, plain, "legacy title");
  // A frame without a title holding the titled client, as a manager that
  // publishes no client list leaves it.
  Window frame = NewWindow(Root());
  Window client = NewWindow(frame);
  SetNetWmName(client, "framed title");
  XSync(display_, False);

  EXPECT_EQ(platform::FindTopLevelWindowByTitle("legacy title"), plain);
  // The client is found below its untitled top-level parent, and the client itself is returned,
  // not the frame.
  EXPECT_EQ(platform::FindTopLevelWindowByTitle("framed title"), client);

  XDestroyWindow(display_, plain);
  XDestroyWindow(display_, frame);
  XSync(display_, False);
}

TEST_F(X11WindowsTest, RaisingMapsAndFocusesTheWindow) {
  Window w = NewWindow(Root());
  SetNetWmName(w, "to raise");
  XWindowAttributes before{};
  XGetWindowAttributes(display_, w, &before);
  // NewWindow never maps a window, so being viewable afterwards shows that raising mapped it.
  ASSERT_EQ(before.map_state, IsUnmapped);

  EXPECT_TRUE(platform::RaiseAndActivateWindow(w));
  XWindowAttributes after{};
  XGetWindowAttributes(display_, w, &after);
  EXPECT_EQ(after.map_state, IsViewable);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  EXPECT_EQ(focus, w);

  XDestroyWindow(display_, w);
  XSync(display_, False);
  EXPECT_FALSE(platform::RaiseAndActivateWindow(w)) << "gone windows are not an error";
  EXPECT_FALSE(platform::RaiseAndActivateWindow(0));
}

TEST_F(X11WindowsTest, NoDisplayFindsNothing) {
  ::setenv("DISPLAY", ":none", 1);
  EXPECT_EQ(platform::FindTopLevelWindowByTitle("anything"), 0u);
  // With DISPLAY unusable, each call fails quietly, even for the root window of the fixture's
  // still-open connection.
  EXPECT_FALSE(platform::IsWindow(Root()));
  EXPECT_FALSE(platform::RaiseAndActivateWindow(Root()));
}

}  // namespace
