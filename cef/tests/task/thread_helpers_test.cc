#include <gtest/gtest.h>

#include "include/wrapper/cef_helpers.h"
#include "task_test_util.h"

namespace {

using ThreadHelpersTest = UiThreadTest;

TEST_F(ThreadHelpersTest, RequireMacrosPassOnTheirThread) { CEF_REQUIRE_UI_THREAD(); }

// Under NDEBUG the macros compile to nothing, and EXPECT_DEBUG_DEATH then
// only checks that the statement does not die.
TEST_F(ThreadHelpersTest, RequireMacrosStopTheProcessOnAnotherThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEBUG_DEATH(CEF_REQUIRE_IO_THREAD(), "Check failed: CefCurrentlyOn\\(TID_IO\\)");
  EXPECT_DEBUG_DEATH(CEF_REQUIRE_RENDERER_THREAD(),
                     "Check failed: CefCurrentlyOn\\(TID_RENDERER\\)");
}

}  // namespace
