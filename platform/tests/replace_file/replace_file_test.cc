#include "platform/replace_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "testing/support/small_disk.h"
#include "testing/support/temp_folder.h"
#include "testing/support/whole_file.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadWholeFile;
using testing_support::WriteWholeFile;

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// The temporaries get the given suffixes, in turn, while it lives.
class PredictedSuffixes {
 public:
  explicit PredictedSuffixes(std::vector<std::string> suffixes) : suffixes_(std::move(suffixes)) {
    platform::SetReplaceSuffixesForTesting([this] {
      const std::string next = suffixes_[std::min(given_, suffixes_.size() - 1)];
      ++given_;
      return next;
    });
  }
  ~PredictedSuffixes() { platform::SetReplaceSuffixesForTesting(nullptr); }

 private:
  std::vector<std::string> suffixes_;
  size_t given_ = 0;
};

class ReplaceFileTest : public ::testing::Test {
 protected:
  testing_support::TempFolder temp_;
  const std::string folder_ = temp_ / "folder";
  const std::string file_ = folder_ + "/state";
  void SetUp() override { fs::create_directory(folder_); }
};

// A file, or a link standing in its place (replaced, its target untouched):
// afterwards the folder holds exactly the new file, private to the user.
TEST_F(ReplaceFileTest, TheFolderEndsWithExactlyTheNewFile) {
  const std::string elsewhere = temp_ / "elsewhere";
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link in the file's place" : "a file");
    WriteWholeFile(elsewhere, "theirs");
    fs::remove(file_);
    if (link) {
      ASSERT_EQ(::symlink(elsewhere.c_str(), file_.c_str()), 0);
    } else {
      WriteWholeFile(file_, "old content");
    }
    ASSERT_TRUE(platform::ReplaceFileDurably(file_, "new content")) << std::strerror(errno);
    EXPECT_EQ(Names(folder_), std::set<std::string>{"state"});
    struct stat st {};
    ASSERT_EQ(::lstat(file_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadWholeFile(file_), "new content");
    EXPECT_EQ(ReadWholeFile(elsewhere), "theirs");
  }
}

// Someone who can guess the temporary's name puts a link there first, to a
// file of theirs: it is never written through, the replace takes another
// name, and when every name is taken it fails leaving the old file.
TEST_F(ReplaceFileTest, ALinkWaitingAtTheTemporarysNameIsNotWrittenThrough) {
  const std::string elsewhere = temp_ / "elsewhere";
  const std::string waiting = file_ + ".AAAAAA";
  for (const bool hard : {true, false}) {
    SCOPED_TRACE(hard ? "a hard link" : "a symbolic link");
    WriteWholeFile(elsewhere, "theirs");
    WriteWholeFile(file_, "old content");
    fs::remove(waiting);
    ASSERT_EQ(hard ? ::link(elsewhere.c_str(), waiting.c_str())
                   : ::symlink(elsewhere.c_str(), waiting.c_str()),
              0);
    {
      PredictedSuffixes suffixes({"AAAAAA", "BBBBBB"});
      ASSERT_TRUE(platform::ReplaceFileDurably(file_, "new content")) << std::strerror(errno);
    }
    EXPECT_EQ(ReadWholeFile(file_), "new content");
    EXPECT_EQ(ReadWholeFile(elsewhere), "theirs");
    EXPECT_EQ(Names(folder_), (std::set<std::string>{"state", "state.AAAAAA"}));

    PredictedSuffixes always_taken({"AAAAAA"});
    errno = 0;
    EXPECT_FALSE(platform::ReplaceFileDurably(file_, "newer content"));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadWholeFile(file_), "new content");
    EXPECT_EQ(ReadWholeFile(elsewhere), "theirs");
  }
}

// A write that fails (the content's own writer, a full disk) or a rename
// that does: the old file stays as it was, no temporary is left, and errno
// says why.
TEST_F(ReplaceFileTest, AFailedReplaceLeavesTheOldFileAndNoTemporary) {
  WriteWholeFile(file_, "old content");
  errno = 0;
  EXPECT_FALSE(platform::ReplaceFileDurably(file_, 0600, [](int) {
    errno = EIO;
    return false;
  }));
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(ReadWholeFile(file_), "old content");
  EXPECT_EQ(Names(folder_), std::set<std::string>{"state"});

  const std::string taken_by_a_folder = folder_ + "/sub";
  fs::create_directories(taken_by_a_folder + "/inside");
  EXPECT_FALSE(platform::ReplaceFileDurably(taken_by_a_folder, "new content"));
  EXPECT_TRUE(errno == EISDIR || errno == ENOTEMPTY || errno == EEXIST) << std::strerror(errno);
  EXPECT_EQ(Names(folder_), (std::set<std::string>{"state", "sub"}));

  const std::string disk = temp_ / "disk";
  const testing_support::SmallDiskRun run =
      testing_support::RunOnASmallDisk(disk, 64 * 1024, [&]() -> std::string {
        const std::string file = disk + "/state";
        WriteWholeFile(file, "old content");
        if (!testing_support::FillTheDisk(disk + "/filler")) return "the disk never filled";
        errno = 0;
        const bool replaced = platform::ReplaceFileDurably(file, std::string(64 * 1024, 'n'));
        std::string names;
        for (const std::string& name : Names(disk)) names += name + " ";
        return std::string(replaced ? "replaced" : "failed: ") + std::strerror(errno) + "; " +
               names + "; " + ReadWholeFile(file);
      });
  if (!run.mounted) GTEST_SKIP() << run.text;
  EXPECT_EQ(run.text,
            std::string("failed: ") + std::strerror(ENOSPC) + "; filler state ; old content");
}

// A copy takes its source's content and permission bits; a source that is
// no regular file is refused at once (a FIFO never blocks) and the old file
// stays.
TEST_F(ReplaceFileTest, ACopyReplacesWithTheSourcesContentAndModeAndRefusesAFifo) {
  const std::string program = temp_ / "program";
  WriteWholeFile(program, std::string(200 * 1024, 'p'));
  ASSERT_EQ(::chmod(program.c_str(), 0750), 0);
  WriteWholeFile(file_, "old content");
  ASSERT_TRUE(platform::ReplaceFileWithCopyOf(program, file_)) << std::strerror(errno);
  EXPECT_EQ(ReadWholeFile(file_), ReadWholeFile(program));
  struct stat st {};
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  EXPECT_EQ(
      st.st_mode & 0777, 0750u & ~[] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mask;
      }());

  const std::string fifo = temp_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(platform::ReplaceFileWithCopyOf(fifo, file_));
  EXPECT_EQ(errno, EINVAL);
  EXPECT_FALSE(platform::ReplaceFileWithCopyOf(temp_.path(), file_));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(ReadWholeFile(file_), ReadWholeFile(program));
  EXPECT_EQ(Names(folder_), std::set<std::string>{"state"});
}

TEST_F(ReplaceFileTest, LeftoversOfAnInterruptedReplaceAreRemovedAndNothingElse) {
  for (const char* name : {"state", "state.Ab3xYz", "state.Zz9900", "state.Ab3xY", "state.Ab3xYz1",
                           "state.Ab-xYz", "other.Ab3xYz", "statex.Ab3xYz"}) {
    WriteWholeFile(folder_ + "/" + name, name);
  }
  ASSERT_EQ(::symlink((temp_ / "elsewhere").c_str(), (folder_ + "/state.LinkAa").c_str()), 0);
  platform::RemoveReplaceLeftovers(file_);
  EXPECT_EQ(Names(folder_),
            (std::set<std::string>{"state", "state.Ab3xY", "state.Ab3xYz1", "state.Ab-xYz",
                                   "other.Ab3xYz", "statex.Ab3xYz", "state.LinkAa"}));
}

}  // namespace
