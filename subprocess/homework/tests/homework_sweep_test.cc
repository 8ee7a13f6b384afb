/*
 * Checks SweepHomeworkLeftovers on a real folder: which names it removes, that it follows no link
 * and is not held up by a FIFO, and that it leaves alone whatever another process holds locked.
 * The fixture keeps a homework folder and an outside folder containing keep.txt, and every link
 * that Make creates points into the outside folder, so following a link would show up as a missing
 * or changed outside file. Exists uses symlink_status, so a link counts on its own, whatever its
 * target.
 */
#include "subprocess/homework/homework_sweep.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/support/temp_folder.h"
#include "testing/support/whole_file.h"

namespace fs = std::filesystem;

namespace {

// A 32-character hex id, the shape of an MD5 digest.
const std::string kId = "0123456789abcdef0123456789abcdef";

enum class Kind { kFile, kFolder, kLinkToFile, kLinkToFolder, kFifo };

struct Entry {
  std::string name;
  Kind kind;
};

class HomeworkSweepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_);
    fs::create_directories(outside_);
    testing_support::WriteWholeFile(outside_ + "/keep.txt", "keep");
  }

  void Make(const Entry& e) {
    const std::string path = root_ + "/" + e.name;
    switch (e.kind) {
      case Kind::kFile:
        testing_support::WriteWholeFile(path, "partial");
        break;
      case Kind::kFolder:
        fs::create_directories(path + "/js");
        testing_support::WriteWholeFile(path + "/js/app.js", "var a;");
        break;
      case Kind::kLinkToFile:
        fs::create_symlink(outside_ + "/keep.txt", path);
        break;
      case Kind::kLinkToFolder:
        fs::create_directory_symlink(outside_, path);
        break;
      case Kind::kFifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        break;
    }
  }
  bool Exists(const std::string& name) {
    return fs::exists(fs::symlink_status(root_ + "/" + name));
  }

  testing_support::TempFolder dir_;
  const std::string root_ = dir_ / "homework";
  const std::string outside_ = dir_ / "outside";
};

TEST_F(HomeworkSweepTest, OnlyLeftoversOfOurOwnNamesGoAndNoLinkIsFollowed) {
  // Entries in the shapes the sweep takes: files named <id>.zip<digits>.downloading or
  // <id>.zip<digits>-<digits>.downloading, and folders named ".." plus a suffix.
  const Entry dead[] = {
      {kId + ".zip1712345678.downloading", Kind::kFile},
      {kId + ".zip1712345678-3.downloading", Kind::kFile},
      {".." + std::string(24, '_') + "Q7x2Lm", Kind::kFolder},
      {"..aB3dE9", Kind::kFolder},
  };
  // Near misses of those shapes, right names on the wrong kind of entry, links and a FIFO: every
  // one of them must survive the sweep.
  const Entry others[] = {
      {"notes.txt", Kind::kFile},
      {kId + ".zip", Kind::kFile},
      {kId, Kind::kFolder},
      {kId + ".zip.downloading", Kind::kFile},
      {kId + ".zip12.downloading.bak", Kind::kFile},
      {"a:b.zip12.downloading", Kind::kFile},  // no homework id
      {kId + ".tar12.downloading", Kind::kFile},
      {"..abc", Kind::kFolder},
      {"..__ab_cdef", Kind::kFolder},
      {".aB3dE9", Kind::kFolder},
      {"..Zq81Lx", Kind::kFile},  // a staging name on a file
      {kId + ".zip99.downloading", Kind::kFolder},  // a download's name on a folder
      {kId + ".zip5.downloading", Kind::kLinkToFile},
      {"..Lnk123", Kind::kLinkToFolder},
      {kId + ".zip6.downloading", Kind::kFifo},  // must not hold the sweep
  };
  for (const Entry& e : dead) Make(e);
  for (const Entry& e : others) Make(e);
  // A dead unpack's folder may hold links; they go, what they point to stays.
  const std::string staging = root_ + "/" + dead[2].name;
  // One link sits at the top of the staging folder and one sits deeper among files; removing the
  // folder must unlink both without recursing through either.
  fs::create_directory_symlink(outside_, staging + "/escape");
  fs::create_symlink(outside_ + "/keep.txt", staging + "/js/keep.txt");

  SweepHomeworkLeftovers(root_);

  for (const Entry& e : dead) EXPECT_FALSE(Exists(e.name)) << e.name;
  for (const Entry& e : others) EXPECT_TRUE(Exists(e.name)) << e.name;
  // The outside file is unchanged, and a surviving link still reads through to it, so no link was
  // followed.
  EXPECT_EQ(testing_support::ReadWholeFile(outside_ + "/keep.txt"), "keep");
  EXPECT_EQ(testing_support::ReadWholeFile(root_ + "/" + kId + "/js/app.js"), "var a;");
  EXPECT_EQ(testing_support::ReadWholeFile(root_ + "/..Lnk123/keep.txt"), "keep");
}

// Another process downloads and unpacks in the same folder: what it holds
// stays until it lets go, then the next sweep takes it.
TEST_F(HomeworkSweepTest, WhatALiveProcessHoldsStays) {
  const std::string partial = root_ + "/" + kId + ".zip1712345678.downloading";
  const std::string staging = root_ + "/..Live42";
  testing_support::WriteWholeFile(partial, "partial");
  fs::create_directory(staging);
  int ready[2], finish[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(finish), 0);
  // The child takes an flock on the temporary file and on the staging folder, reports 'y' through
  // ready, and then holds both locks until the parent writes to finish.
  const pid_t child = ::fork();
  if (child == 0) {
    const int file = ::open(partial.c_str(), O_WRONLY);
    const int folder = ::open(staging.c_str(), O_RDONLY | O_DIRECTORY);
    const bool held = ::flock(file, LOCK_EX) == 0 && ::flock(folder, LOCK_EX) == 0;
    char byte = held ? 'y' : 'n';
    if (::write(ready[1], &byte, 1) != 1 || ::read(finish[0], &byte, 1) != 1) ::_exit(2);
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');

  // This sweep runs while the child's locks are held, so both entries must stay.
  SweepHomeworkLeftovers(root_);
  EXPECT_EQ(testing_support::ReadWholeFile(partial), "partial");
  EXPECT_TRUE(fs::is_directory(staging));

  ASSERT_EQ(::write(finish[1], "x", 1), 1);
  int status = 0;
  // Once the child has exited, its descriptors are closed and its locks are gone, so the next
  // sweep removes both entries.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  for (int fd : {ready[0], ready[1], finish[0], finish[1]}) ::close(fd);
  SweepHomeworkLeftovers(root_);
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_FALSE(fs::exists(staging));
}

}  // namespace
