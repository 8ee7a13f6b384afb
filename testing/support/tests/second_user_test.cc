/*
 * Checks that SecondUserFolder puts its folder where SecondUserCanReach holds. TMPDIR first names
 * a private folder, so the folder has to go elsewhere, and then an open one, where the folder is
 * placed inside it. The test is skipped unless the effective user is root.
 */
#include "testing/support/second_user.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "testing/support/scoped_env.h"
#include "testing/support/temp_folder.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::SecondUserCanReach;
using testing_support::SecondUserFolder;
using testing_support::TempFolder;

// This is a prefix test that adds a trailing slash, so "/t/ab/x" is not inside "/t/a", and a
// folder is not inside itself.
bool Inside(const std::string& path, const std::string& folder) {
  return path.rfind(folder + "/", 0) == 0;
}

// A private temporary folder is left for one the second user reaches; an
// open one is used.
TEST(SecondUserFolderTest, LiesWhereTheSecondUserCanReach) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  SecondUserFolder open_parent;
  ASSERT_TRUE(open_parent.ok()) << open_parent.why_not();
  // World-writable with the sticky bit, so the second user can work in it. The private folder made
  // below it is then the only closed part, and the assertion checks that it is closed.
  ASSERT_EQ(::chmod(open_parent.path().c_str(), 01777), 0);
  TempFolder private_tmp(open_parent.path());
  ASSERT_FALSE(SecondUserCanReach(private_tmp.path()));

  {
    // ScopedEnv puts TMPDIR back when the block ends, so the next block starts from what was there
    // before.
    ScopedEnv tmpdir("TMPDIR", private_tmp.path());
    SecondUserFolder folder;
    ASSERT_TRUE(folder.ok()) << folder.why_not();
    EXPECT_FALSE(Inside(folder.path(), private_tmp.path())) << folder.path();
    EXPECT_TRUE(SecondUserCanReach(folder.path())) << folder.path();
  }
  {
    ScopedEnv tmpdir("TMPDIR", open_parent.path());
    SecondUserFolder folder;
    ASSERT_TRUE(folder.ok()) << folder.why_not();
    EXPECT_TRUE(Inside(folder.path(), open_parent.path())) << folder.path();
    EXPECT_TRUE(SecondUserCanReach(folder.path())) << folder.path();
  }
}

}  // namespace
