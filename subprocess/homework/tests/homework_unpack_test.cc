#include "subprocess/homework/homework_unpack.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "include/base/cef_logging.h"
#include "subprocess/homework/homework_sweep.h"
#include "subprocess/homework/tests/zip_builder.h"
#include "testing/support/temp_folder.h"
#include "testing/support/wait_until.h"
#include "testing/support/whole_file.h"

namespace {

// An entry name that makes `folder` + "/" + name exactly `length`
// characters, in folders of at most 100 characters each.
std::string NameForPathLength(const std::string& folder, size_t length) {
  size_t left = length - folder.size() - 1;
  std::string name;
  while (left > 100) {
    name += std::string(99, 'd') + "/";
    left -= 100;
  }
  return name + std::string(left, 'f');
}

// The unpacking runs beside the homework folder, yet which entries are
// written depends only on their paths in the homework folder itself.
TEST(UnpackHomeworkTest, OutputPathsAreMeasuredInTheHomeworkFolder) {
  testing_support::TempFolder dir;
  const std::string folder = dir / std::string(32, 'e');
  const std::string fits = NameForPathLength(folder, 259);
  const std::string too_long = NameForPathLength(folder, 260);
  const std::string archive = folder + ".zip";
  testing_support::WriteWholeFile(
      archive,
      BuildZip({Stored("story.html", "s"), Stored(fits, "fits"), Stored(too_long, "too long")}));

  ASSERT_EQ(UnpackHomework(archive, folder), 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/story.html"));
  EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/" + fits));
  EXPECT_FALSE(std::filesystem::exists(folder + "/" + too_long));
  // Nothing but the archive and the folder is left beside them.
  size_t names = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++names;
  }
  EXPECT_EQ(names, 2u);
}

// The private folders an unpack really makes bear names the sweep knows,
// whatever the id's length: a sweep that missed them would leave every
// killed unpack's folder for good.
TEST(UnpackHomeworkTest, ThePrivateFolderHasANameTheSweepKnows) {
  for (size_t length : {1, 8, 9, 32, 100}) {
    SCOPED_TRACE(length);
    testing_support::TempFolder dir;
    const std::string folder = dir / std::string(length, 'e');
    testing_support::WriteWholeFile(folder + ".zip", BuildZip({Stored("story.html", "s")}));
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_CREATE), 0);

    ASSERT_EQ(UnpackHomework(folder + ".zip", folder), 0);
    std::vector<std::string> made;
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = ::read(watch, events, sizeof(events))) > 0;) {
      for (char* at = events; at < events + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if ((event->mask & IN_ISDIR) && event->len > 0) made.push_back(event->name);
        at += sizeof(inotify_event) + event->len;
      }
    }
    ::close(watch);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(IsStagingFolderName(made[0])) << made[0];
    EXPECT_EQ(made[0].size(), std::max<size_t>(length, 8));
  }
}

// The program's log in a file, as the renderer keeps it, while it lives.
class LogFile {
 public:
  explicit LogFile(const std::string& path) : previous_(cef_logging::SetLogSink(nullptr)) {
    opened_ = cef_logging::SetLogFile(path);
  }
  ~LogFile() { cef_logging::SetLogSink(previous_); }
  bool opened() const { return opened_; }

 private:
  cef_logging::LogSink previous_;
  bool opened_ = false;
};

// Two names of one file in a homework: the first entry's file and every
// other entry are delivered, and each refusal is in the log file.
TEST(UnpackHomeworkTest, AnEntryNamingAnEarlierEntrysFileFailsNothingElse) {
  testing_support::TempFolder dir;
  const std::string folder = dir / "id";
  const std::string archive = folder + ".zip";
  TestEntry utf8 = Stored("中文.txt", "utf-8");
  utf8.utf8_name = true;
  testing_support::WriteWholeFile(
      archive, BuildZip({Stored("a/b.txt", "slash"), Stored("a\\b.txt", "backslash"),
                         Stored("\xD6\xD0\xCE\xC4.txt", "gbk"), utf8,
                         Deflated("story.html", "<html>story</html>")}));
  const std::string log = dir / "debug.log";
  int result = -1;
  {
    LogFile log_file(log);
    ASSERT_TRUE(log_file.opened());
    result = UnpackHomework(archive, folder);
  }

  EXPECT_EQ(result, 0);
  EXPECT_EQ(testing_support::ReadWholeFile(folder + "/a/b.txt"), "slash");
  EXPECT_EQ(testing_support::ReadWholeFile(folder + "/中文.txt"), "gbk");
  EXPECT_EQ(testing_support::ReadWholeFile(folder + "/story.html"), "<html>story</html>");
  size_t files = 0;
  std::error_code error;
  for (const auto& f : std::filesystem::recursive_directory_iterator(folder, error))
    files += f.is_regular_file();
  EXPECT_EQ(files, 3u);
  const std::string lines = testing_support::ReadWholeFile(log);
  EXPECT_NE(lines.find("unzip refuses an entry naming an earlier entry's file: a/b.txt\n"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("unzip refuses an entry naming an earlier entry's file: 中文.txt\n"),
            std::string::npos)
      << lines;
}

// Whether some open file holds an flock on `path`, as /proc/locks tells:
// "<n>: FLOCK ADVISORY WRITE <pid> <major>:<minor>:<inode> 0 EOF".
bool HoldsAFileLock(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return false;
  char id[64];
  std::snprintf(id, sizeof(id), "%02x:%02x:%llu", major(status.st_dev), minor(status.st_dev),
                static_cast<unsigned long long>(status.st_ino));
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
    if (f.size() > 5 && f[1] == "FLOCK" && f[5] == id) return true;
  }
  return false;
}

// Another job's sweep that comes while an unpack runs leaves its private
// folder alone.
TEST(UnpackHomeworkTest, ASweepLeavesARunningUnpackAlone) {
  testing_support::TempFolder dir;
  const std::string folder = dir / "id";
  const std::string archive = folder + ".zip";
  // Opening a FIFO waits for a writer: the unpack holds there, its private
  // folder made.
  ASSERT_EQ(::mkfifo(archive.c_str(), 0600), 0);
  std::atomic<bool> ended{false};
  int result = 0;
  std::thread unpack([&] {
    result = UnpackHomework(archive, folder);
    ended = true;
  });
  auto staging = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      if (entry.path().filename().string().rfind("..", 0) == 0) return entry.path().string();
    }
    return std::string();
  };
  // Only a locked folder is the unpack's for sure: the sweep may take one
  // that is made but not locked yet, and the unpack then makes another.
  std::string held;
  testing_support::WaitUntil([&] { return !(held = staging()).empty() && HoldsAFileLock(held); },
                             std::chrono::seconds(30), std::chrono::milliseconds(1));

  SweepHomeworkLeftovers(dir.path());
  const bool kept = !held.empty() && std::filesystem::is_directory(held);

  // A writer that comes and goes lets the open return; the FIFO is no
  // archive, so the unpack fails and clears its folder.
  while (!ended) ::close(::open(archive.c_str(), O_RDWR | O_CLOEXEC));
  unpack.join();
  ASSERT_FALSE(held.empty());
  EXPECT_TRUE(kept);
  EXPECT_NE(result, 0);
  EXPECT_TRUE(staging().empty());
}

}  // namespace
