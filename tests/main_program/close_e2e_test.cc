// The program's own handlers closing its browser while the engine is still
// in one of its events.

#include <sys/wait.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "testing/support/whole_file.h"
#include "tests/main_program/program_fixture.h"
#include "tests/main_program/test_pages.h"

namespace {

using ClosePageTest = PageProgramTest;

// What the program logs when the engine closes a page itself. It does so
// when the page is slow to answer the close (a loaded machine, a web process
// held up): the page's close handler then never runs, the program still ends
// cleanly, and the run says nothing about the handler. Such runs are
// repeated, a bounded number of times.
constexpr char kEngineClosedThePage[] = "the engine closes the page";
constexpr int kRuns = 3;

// Closing the window asks the page first; the page answers by sending
// "msg_switch_to_db", whose handler force-closes the browser, and with it
// the program's window, from inside the engine's message event.
TEST_F(ClosePageTest, PageSwitchingToDbWhileTheCloseWaitsEndsTheProgramCleanly) {
  const std::string render = sandbox_->UsePrivateRenderFolder();
  sandbox_->WriteConfig(PageConfig(InstallPage(render, "switch_on_close.html")));
  const std::filesystem::path module(ZUMOVA_PAGE_MESSAGES_MODULE);
  std::filesystem::copy_file(
      module, sandbox_->program_dir() + "/zumovahelper.d/" + module.filename().string());
  const std::string log = sandbox_->cache_dir() + "/debug.log";

  for (int run = 1; run <= kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    std::filesystem::remove(log);
    const pid_t pid = sandbox_->Start();
    const platform::X11WindowId window = WaitForWindowOf(pid);
    ASSERT_NE(window, 0u) << Diagnostics(pid);
    ASSERT_TRUE(WaitFor([&] { return PageReport(log, "ready").has_value(); })) << Diagnostics(pid);
    ASSERT_EQ(PageReport(log, "ready"), "function");

    const std::optional<int> status = CloseAndWait(pid, window);
    ASSERT_TRUE(status.has_value()) << Diagnostics(pid);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << Diagnostics(pid);
    const std::string text = testing_support::ReadWholeFile(log);
    // The engine says so when a view goes inside one of its events.
    EXPECT_EQ(text.find("destroyed inside an engine signal"), std::string::npos) << text;
    if (text.find(kEngineClosedThePage) == std::string::npos) {
      EXPECT_EQ(PageReport(log, "closing"), "switching") << text;
      return;
    }
  }
  GTEST_SKIP() << "the engine closed the page itself in all " << kRuns
               << " runs: the page's close handler never ran";
}

}  // namespace
