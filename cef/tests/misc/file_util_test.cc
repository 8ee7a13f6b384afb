/*
 * Checks CefCreateDirectory and CefDeleteFile inside a temporary folder that each fixture creates.
 * Creating a directory also makes its missing parents, and succeeds if the directory already
 * exists. A non-recursive delete refuses a non-empty directory, and deleting a path that does not
 * exist succeeds. A recursive delete removes a symlink without following it.
 */
#include "include/cef_file_util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "testing/support/temp_folder.h"

namespace {

class FileUtil : public ::testing::Test {
 protected:
  void Touch(const std::string& path) { std::ofstream(path) << "x"; }

  testing_support::TempFolder temp_;
  // Members are built in declaration order, so temp_ exists before its path is read here. Swapping
  // these two members would read a folder that is not yet built.
  const std::string root_ = temp_.path();
};

}  // namespace

TEST_F(FileUtil, CreatesWithParentsAndDeletesAsAsked) {
  const std::string deep = root_ + "/a/b/c";
  EXPECT_FALSE(CefDirectoryExists(deep));
  EXPECT_TRUE(CefCreateDirectory(deep));
  EXPECT_TRUE(CefCreateDirectory(deep));  // already there
  EXPECT_TRUE(CefDirectoryExists(deep));
  Touch(deep + "/f");
  EXPECT_FALSE(CefCreateDirectory(deep + "/f"));  // a file is in the way

  EXPECT_FALSE(CefDeleteFile(root_ + "/a", false));  // not empty
  EXPECT_TRUE(CefDirectoryExists(deep));
  EXPECT_TRUE(CefDeleteFile(deep + "/f", false));
  EXPECT_TRUE(CefDeleteFile(root_ + "/a", true));
  EXPECT_FALSE(CefDirectoryExists(root_ + "/a"));
  // A path that never existed counts as deleted.
  EXPECT_TRUE(CefDeleteFile(root_ + "/never-was", false));
}

TEST_F(FileUtil, RecursiveDeleteRemovesLinksNotTheirTargets) {
  const std::string outside = root_ + "/outside";
  ASSERT_TRUE(CefCreateDirectory(outside));
  Touch(outside + "/keep");
  ASSERT_TRUE(CefCreateDirectory(root_ + "/tree"));
  ASSERT_EQ(symlink(outside.c_str(), (root_ + "/tree/link").c_str()), 0);
  EXPECT_TRUE(CefDeleteFile(root_ + "/tree", true));
  EXPECT_FALSE(CefDirectoryExists(root_ + "/tree"));
  struct stat st;
  // The file under the link's target must survive the recursive delete of the tree.
  EXPECT_EQ(stat((outside + "/keep").c_str(), &st), 0);
}
