/*
 * Exercises the GTK application window wrapper against a virtual X server. One server and one GTK
 * setup are shared by the suite; each test creates a window at the screen's full size, shows it,
 * and pumps the main loop until the expected geometry or callbacks appear. The tests cover size
 * and minimum size, the close-request handshake with the window's owner, and decoration and screen
 * bounds.
 */
#include <stdlib.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include "platform/app_window.h"
#include "platform/x11_windows.h"
#include "testing/support/wait_until.h"
#include "testing/xvfb/xvfb_server.h"

namespace {

using platform::WindowRect;

// Made once for the whole suite and never deleted; when it fails to start, SetUp fails each test
// on the missing display.
zumova_testing::XvfbServer* g_server = nullptr;

// Runs the main context until `done` or a generous bound (a safety net for a
// broken build, not a timing).
bool PumpUntil(const std::function<bool()>& done) {
  return testing_support::PumpUntil(done, std::chrono::seconds(10));
}

class AppWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // 1920 by 1040 matches the window's requested bounds, so ScreenRectOf can be compared with
    // them exactly.
    g_server = new zumova_testing::XvfbServer(1920, 1040);
    if (g_server->ok()) {
      ::setenv("DISPLAY", g_server->display().c_str(), 1);
      ::setenv("GDK_BACKEND", "x11", 1);
      // GDK_BACKEND is set first so GTK opens the Xvfb display through X11.
      gtk_init_check(nullptr, nullptr);
    }
  }
  void SetUp() override { ASSERT_NE(gdk_display_get_default(), nullptr) << "no display"; }

  platform::WidgetHandle Create(platform::AppWindowEvents events = {}) {
    return platform::CreateAppWindow("Zumova 测试", WindowRect{0, 0, 1920, 1040}, 0x433798,
                                     std::move(events));
  }
};

TEST_F(AppWindowTest, OpensTitledAtItsBoundsAndKeepsTheMinimumSize) {
  int resized = 0;
  platform::AppWindowEvents events;
  events.client_resized = [&](int, int) { ++resized; };
  const platform::WidgetHandle window = Create(events);
  ASSERT_NE(window, 0u);
  platform::ShowAppWindow(window, platform::ShowMode::kNormal);
  // The size arrives through the main loop after showing, so the test waits for the width before
  // checking the whole rectangle.
  ASSERT_TRUE(PumpUntil([&] { return platform::GetClientRect(window).width == 1920; }));
  EXPECT_EQ(platform::GetClientRect(window), (WindowRect{0, 0, 1920, 1040}));
  EXPECT_NE(platform::FindTopLevelWindowByTitle("Zumova 测试"), 0u);
  EXPECT_EQ(platform::AppWindowTitle(window), "Zumova 测试");
  EXPECT_GE(resized, 1);

  // A child larger than the window does not hold the window's size up.
  GtkWidget* child = gtk_drawing_area_new();
  gtk_container_add(GTK_CONTAINER(reinterpret_cast<GtkWidget*>(platform::ClientArea(window))),
                    child);
  platform::PlaceChild(reinterpret_cast<platform::WidgetHandle>(child),
                       WindowRect{0, 0, 1920, 1040});
  platform::ShowChild(reinterpret_cast<platform::WidgetHandle>(child));

  // Bounds of 640 by 480 are below the 800 by 600 minimum, so the client area is expected to grow
  // to the minimum.
  platform::SetAppWindowMinSize(window, 800, 600);
  platform::SetAppWindowBounds(window, WindowRect{10, 20, 640, 480});
  ASSERT_TRUE(PumpUntil([&] { return platform::GetClientRect(window).width == 800; }));
  EXPECT_EQ(platform::GetClientRect(window), (WindowRect{0, 0, 800, 600}));

  // With a 530 by 490 minimum, 640 by 500 fits above it and is taken as asked.
  platform::SetAppWindowMinSize(window, 530, 490);
  platform::SetAppWindowBounds(window, WindowRect{0, 0, 640, 500});
  ASSERT_TRUE(PumpUntil([&] { return platform::GetClientRect(window).width == 640; }));
  EXPECT_EQ(platform::GetClientRect(window).height, 500);
  platform::DestroyWidget(window);
}

TEST_F(AppWindowTest, CloseRequestAndDestructionReachTheOwner) {
  int close_requests = 0;
  int destroyed = 0;
  bool keep = true;
  platform::AppWindowEvents events;
  events.close_requested = [&] {
    ++close_requests;
    return keep;
  };
  events.destroyed = [&] { ++destroyed; };
  const platform::WidgetHandle window = Create(events);
  platform::ShowAppWindow(window, platform::ShowMode::kNormal);

  // close_requested answering true keeps the window; the second request, answering false, lets it
  // be destroyed.
  platform::PostCloseRequest(window);
  ASSERT_TRUE(PumpUntil([&] { return close_requests == 1; }));
  EXPECT_EQ(destroyed, 0) << "a handled close keeps the window";

  keep = false;
  platform::PostCloseRequest(window);
  ASSERT_TRUE(PumpUntil([&] { return destroyed == 1; }));
  EXPECT_EQ(close_requests, 2);
}

TEST_F(AppWindowTest, DecorationAndScreen) {
  const platform::WidgetHandle window = Create();
  platform::ShowAppWindow(window, platform::ShowMode::kNormal);
  EXPECT_TRUE(platform::IsDecorated(window));
  platform::SetDecorated(window, false);
  EXPECT_FALSE(platform::IsDecorated(window));
  EXPECT_EQ(platform::ScreenRectOf(window), (WindowRect{0, 0, 1920, 1040}));
  platform::DestroyWidget(window);
}

}  // namespace
