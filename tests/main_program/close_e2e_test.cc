// The program's own handlers closing its browser while the engine is still
// in one of its events.

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "tests/main_program/program_fixture.h"
#include "tests/main_program/test_pages.h"

namespace {

using ClosePageTest = PageProgramTest;

// Closing the window asks the page first; the page answers by sending
// "msg_switch_to_db", whose handler force-closes the browser, and with it
// the program's window, from inside the engine's message event.
TEST_F(ClosePageTest, PageSwitchingToDbWhileTheCloseWaitsEndsTheProgramCleanly) {
  const std::string render = sandbox_->UsePrivateRenderFolder();
  sandbox_->WriteConfig(PageConfig(InstallPage(render, "switch_on_close.html")));
  const std::filesystem::path module(ZUMOVA_PAGE_MESSAGES_MODULE);
  std::filesystem::copy_file(
      module, sandbox_->program_dir() + "/zumovahelper.d/" + module.filename().string());

  const pid_t pid = sandbox_->Start();
  const platform::X11WindowId window = WaitForWindowOf(pid);
  ASSERT_NE(window, 0u) << Diagnostics(pid);
  const std::string log = sandbox_->cache_dir() + "/debug.log";
  ASSERT_TRUE(WaitFor([&] { return PageReport(log, "ready").has_value(); })) << Diagnostics(pid);
  ASSERT_EQ(PageReport(log, "ready"), "function");

  const std::optional<int> status = CloseAndWait(pid, window);
  ASSERT_TRUE(status.has_value()) << Diagnostics(pid);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << Diagnostics(pid);
  EXPECT_EQ(PageReport(log, "closing"), "switching");
  // The engine says so when a view goes inside one of its events.
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("destroyed inside an engine signal"), std::string::npos) << text;
}

}  // namespace
