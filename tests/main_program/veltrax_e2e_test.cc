// The media library in the running program: a page initialises a core,
// registers its callbacks, and receives what the library (the stand-in,
// placed in the render folder as the real one would be) calls back with
// from threads of its own.

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "testing/veltrax/standin_hooks.h"
#include "tests/main_program/program_fixture.h"
#include "tests/main_program/test_pages.h"

namespace {

using VeltraxPageTest = PageProgramTest;

TEST_F(VeltraxPageTest, APageReceivesTheLibrarysSignalAndVideoFrame) {
  const std::string render = sandbox_->UsePrivateRenderFolder();
  std::filesystem::copy_file(ZUMOVA_VELTRAX_STANDIN, render + "/libveltrax.so");
  sandbox_->WriteConfig(PageConfig(InstallPage(render, "veltrax.html")));

  const pid_t pid = sandbox_->Start();
  const platform::X11WindowId window = WaitForWindowOf(pid);
  ASSERT_NE(window, 0u) << Diagnostics(pid);
  const std::string log = sandbox_->cache_dir() + "/debug.log";
  ASSERT_TRUE(WaitFor([&] {
    return PageReport(log, "video").has_value() && PageReport(log, "signal").has_value();
  })) << Diagnostics(pid);

  EXPECT_EQ(PageReport(log, "signal"), "7 room joined");
  // name, id, the frame's bytes, length, width, height, value.
  std::string bytes;
  for (int i = 0; i < 6; ++i) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", VxTestPatternByte(i));
    bytes += hex;
  }
  EXPECT_EQ(PageReport(log, "video"), "CAPTURE_VIDEO_REMOTE_DATA peer-3 " + bytes + " 6 4 2 9");

  const std::optional<int> status = CloseAndWait(pid, window);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

}  // namespace
