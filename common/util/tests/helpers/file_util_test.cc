/*
 * Tests the file helpers: text reads of whole files, a byte read into an owned buffer, recursive
 * folder copies with their numeric results, and MD5 digests of file contents. Each test works in
 * its own temporary folder, filled with the whole-file helpers and checked by reading back.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "common/util/file_util.h"
#include "common/util/md5_util.h"
#include "testing/support/temp_folder.h"
#include "testing/support/whole_file.h"

namespace {

namespace fs = std::filesystem;

TEST(ReadFileTest, TextModeCollapsesCrLfAndStopsAtZero) {
  testing_support::TempFolder dir;
  testing_support::WriteWholeFile(dir / "crlf", "a\r\nb\rc\r\n");
  testing_support::WriteWholeFile(dir / "zero", std::string("ab\0cd", 5));
  testing_support::WriteWholeFile(dir / "empty", "");
  // Text mode turns CR LF into LF but leaves a lone CR. The read ends at a zero byte, and a
  // missing file or a folder gives an empty string.
  EXPECT_EQ(ReadFileToString(dir / "crlf"), "a\nb\rc\n");
  EXPECT_EQ(ReadFileToString(dir / "zero"), "ab");
  EXPECT_EQ(ReadFileToString(dir / "empty"), "");
  EXPECT_EQ(ReadFileToString(dir / "missing"), "");
  EXPECT_EQ(ReadFileToString(dir.path()), "");
}

TEST(ReadFileTest, ReadFileBytesReturnsTheSizeOnDiskAndAZeroFilledBuffer) {
  testing_support::TempFolder dir;
  testing_support::WriteWholeFile(dir / "f", "x\r\ny");
  std::unique_ptr<char[]> buffer;
  // The count is the size on disk, 4 bytes, but the buffer holds the text-mode read: 3 bytes once
  // CR LF collapses, then a zero.
  ASSERT_EQ(ReadFileBytes(dir / "f", &buffer), 4);
  EXPECT_EQ(std::string(buffer.get(), 4), std::string("x\ny\0", 4));
  EXPECT_EQ(ReadFileBytes(dir / "missing"), -1);
}

TEST(ReadFileTest, ReadFileBytesFillsNoMoreThanTheSizeOnDisk) {
  // The kernel's status files report size 0 but read as text, like a file
  // that grows between the size query and the read.
  std::unique_ptr<char[]> buffer;
  // A reported size of 0 gives 0 and no bytes, though the file has text to read.
  ASSERT_EQ(ReadFileBytes("/proc/self/status", &buffer), 0);
  ASSERT_NE(ReadFileToString("/proc/self/status"), "");
}

class CopyDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tree holds a hidden file, a hidden folder and a 100000-byte file two levels down, so
    // copies are checked for skipped names, nesting and size.
    src_ = dir_ / "src";
    dst_ = dir_ / "dst";
    fs::create_directories(src_ + "/nested/deeper");
    testing_support::WriteWholeFile(src_ + "/x.txt", "x");
    testing_support::WriteWholeFile(src_ + "/.hidden", "h");
    fs::create_directories(src_ + "/.git");
    testing_support::WriteWholeFile(src_ + "/nested/deeper/y.bin", std::string(100000, 'y'));
  }
  testing_support::TempFolder dir_;
  std::string src_, dst_;
};

TEST_F(CopyDirectoryTest, CopiesTheTreeWithoutNamesStartingWithAPoint) {
  ASSERT_EQ(CopyDirectory(src_, dst_), 0);
  EXPECT_EQ(testing_support::ReadWholeFile(dst_ + "/x.txt"), "x");
  EXPECT_EQ(testing_support::ReadWholeFile(dst_ + "/nested/deeper/y.bin"),
            std::string(100000, 'y'));
  EXPECT_FALSE(PathExists(dst_ + "/.hidden"));
  EXPECT_FALSE(PathExists(dst_ + "/.git"));
}

TEST_F(CopyDirectoryTest, AnExistingTargetGives183AndCopiesNothing) {
  fs::create_directories(dst_);
  // The copy refuses a target that already exists, returning 183 and leaving it empty.
  EXPECT_EQ(CopyDirectory(src_, dst_), 183);
  EXPECT_TRUE(fs::is_empty(dst_));
}

TEST_F(CopyDirectoryTest, AMissingParentOfTheTargetGivesPathNotFound) {
  EXPECT_EQ(CopyDirectory(src_, dir_ / "no/dst"), 3);
}

TEST_F(CopyDirectoryTest, AMissingSourceLeavesAnEmptyTargetAndSucceeds) {
  // A missing source is not an error: the target is created empty.
  EXPECT_EQ(CopyDirectory(dir_ / "missing", dst_), 0);
  EXPECT_TRUE(fs::is_directory(dst_));
  EXPECT_TRUE(fs::is_empty(dst_));
}

TEST_F(CopyDirectoryTest, ASourceThatCannotBeListedIsAFailure) {
  // A file in place of the folder exists but cannot be listed.
  testing_support::WriteWholeFile(dir_ / "plain", "p");
  // A plain file as source gives 267; below, a folder without permissions gives 5.
  EXPECT_EQ(CopyDirectory(dir_ / "plain", dst_), 267);

  if (::geteuid() == 0) return;  // permissions do not bind the superuser
  ::chmod(src_.c_str(), 0);
  EXPECT_EQ(CopyDirectory(src_, dir_ / "dst2"), 5);
}

TEST_F(CopyDirectoryTest, PipesAndLinkedFolderLoopsAreNotFollowed) {
  ASSERT_EQ(::mkfifo((src_ + "/pipe").c_str(), 0600), 0);
  fs::create_directory_symlink(src_, src_ + "/nested/loop");
  testing_support::WriteWholeFile(dir_ / "outside", "o");
  fs::create_symlink(dir_ / "outside", src_ + "/link.txt");
  // The pipe and the folder link back into the source are skipped, while a link to a file is
  // copied as that file's contents.
  ASSERT_EQ(CopyDirectory(src_, dst_), 0);
  EXPECT_FALSE(PathExists(dst_ + "/pipe"));
  EXPECT_FALSE(PathExists(dst_ + "/nested/loop"));
  EXPECT_EQ(testing_support::ReadWholeFile(dst_ + "/link.txt"), "o");
}

TEST(FileMd5HexTest, DigestsOfKnownContents) {
  struct Case {
    std::string content;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      // Binary read: line ends are digested as they are.
      {"a\r\nb", "65d5f03c46e62e3f2babbe712d2ce464"},
      // Many 8192-byte blocks and a short last one.
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
  };
  testing_support::TempFolder dir;
  for (const Case& c : cases) {
    // The same file is rewritten for each case; digests are compared as lowercase hex.
    testing_support::WriteWholeFile(dir / "f", c.content);
    EXPECT_EQ(FileMd5Hex(dir / "f"), c.digest) << c.content.size() << " bytes";
  }
}

TEST(FileMd5HexTest, WhatIsNoReadableFileGivesEmpty) {
  testing_support::TempFolder dir;
  // A missing path and a folder both give an empty digest.
  EXPECT_EQ(FileMd5Hex(dir / "missing"), "");
  EXPECT_EQ(FileMd5Hex(dir.path()), "");
}

}  // namespace
