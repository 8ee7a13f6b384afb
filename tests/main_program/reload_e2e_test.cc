// A page of the render folder opened at a URL with a query and a fragment
// (a hash route) keeps the client's native objects, also across a reload at
// that same URL.

#include <sys/wait.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/main_program/program_fixture.h"
#include "tests/main_program/test_pages.h"

namespace {

using HashRoutePageTest = PageProgramTest;

TEST_F(HashRoutePageTest, APageAtAHashRouteKeepsTheBridgeAcrossAReload) {
  const std::string render = sandbox_->UsePrivateRenderFolder();
  const std::string url = InstallPage(render, "hash_route.html") + "?lesson=7#/class";
  sandbox_->WriteConfig(PageConfig(url));

  const pid_t pid = sandbox_->Start();
  const platform::X11WindowId window = WaitForWindowOf(pid);
  ASSERT_NE(window, 0u) << Diagnostics(pid);
  const std::string log = sandbox_->cache_dir() + "/debug.log";
  // The page can only report while it has the bridge.
  ASSERT_TRUE(WaitFor([&] { return PageReport(log, "reloaded").has_value(); })) << Diagnostics(pid);
  EXPECT_EQ(PageReport(log, "first"), "?lesson=7#/class object");
  EXPECT_EQ(PageReport(log, "reloaded"), "?lesson=7#/class object");

  const std::optional<int> status = CloseAndWait(pid, window);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

}  // namespace
