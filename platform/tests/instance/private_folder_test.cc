/*
 * Runs EnsurePrivateFolder and IsPrivateFolder against real folders inside a temporary folder. A
 * missing folder is made with mode 0700, and its parents are made only when MissingParents::kMake
 * is passed. A folder that others may only read or enter is narrowed to 0700. Folders that others
 * can write, links, plain files and the empty path are refused and left unchanged. ModeOf reads
 * modes with lstat, so a link is judged as itself and not as its target.
 */
#include "platform/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "testing/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Returns the permission and special bits (07777) of `path` itself, without following a link;
// returns 0 when lstat fails, and no mode checked here is 0.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A private folder is made when missing (its parents only when asked to);
// an existing folder others could only read or enter is closed to them,
// while anything else at its name is refused and left exactly as it was.
TEST(PrivateFolderTest, MadeWhenMissingClosedWhenOnlyReadableElseRefused) {
  testing_support::TempFolder folder;
  const std::string dir = folder.path();
  // The umask is cleared so that the 0700 checked below is the mode the code asks for, not one
  // narrowed by the caller's mask; it is restored right after the calls that make folders.
  const mode_t old_mask = ::umask(0);
  EXPECT_FALSE(platform::EnsurePrivateFolder(dir + "/new/parents/leaf"));
  EXPECT_FALSE(fs::exists(dir + "/new"));
  EXPECT_TRUE(
      platform::EnsurePrivateFolder(dir + "/new/parents/leaf", platform::MissingParents::kMake));
  ::umask(old_mask);
  for (const char* made : {"/new", "/new/parents", "/new/parents/leaf"}) {
    EXPECT_EQ(ModeOf(dir + made), 0700u) << made;
  }
  EXPECT_TRUE(platform::EnsurePrivateFolder(dir + "/new/parents/leaf")) << "used again";

  ASSERT_EQ(::mkdir((dir + "/readable").c_str(), 0700), 0);
  ASSERT_EQ(::chmod((dir + "/readable").c_str(), 0755), 0);
  EXPECT_TRUE(platform::EnsurePrivateFolder(dir + "/readable"));
  EXPECT_EQ(ModeOf(dir + "/readable"), 0700u);

  // 0770 lets the group write, 0703 lets others write, and 01777 is sticky but writable by
  // everyone: each is refused, and the folder's mode and the file inside stay as they were.
  for (const mode_t mode : {0770, 0703, 01777}) {
    SCOPED_TRACE(mode);
    const std::string open = dir + "/open" + std::to_string(mode);
    ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(open.c_str(), mode), 0);
    std::ofstream(open + "/put-there-by-others") << "x";
    EXPECT_FALSE(platform::EnsurePrivateFolder(open));
    EXPECT_EQ(ModeOf(open), mode);
    EXPECT_TRUE(fs::exists(open + "/put-there-by-others"));
  }
  ASSERT_EQ(::chmod((dir + "/new").c_str(), 0755), 0);
  ASSERT_EQ(::symlink((dir + "/new").c_str(), (dir + "/link").c_str()), 0);
  std::ofstream(dir + "/file") << "x";
  for (const char* name : {"/link", "/file"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(platform::EnsurePrivateFolder(dir + name));
  }
  EXPECT_EQ(ModeOf(dir + "/new"), 0755u) << "changed through the link";
  EXPECT_FALSE(platform::EnsurePrivateFolder(""));
}

TEST(PrivateFolderTest, AnotherUsersFolderIsRefused) {
  // Only root may chown the folder to uid 65534; IsPrivateFolder with that uid shows the folder is
  // private, just not the caller's.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  testing_support::TempFolder folder;
  const std::string theirs = folder.path() + "/theirs";
  ASSERT_EQ(::mkdir(theirs.c_str(), 0700), 0);
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(platform::EnsurePrivateFolder(theirs));
  EXPECT_TRUE(platform::IsPrivateFolder(theirs, 65534));
}

}  // namespace
