#include "platform/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>

#include "testing/support/temp_folder.h"
#include "testing/support/whole_file.h"

extern char** environ;

namespace platform {
namespace {

namespace fs = std::filesystem;

class FileLockTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  testing_support::TempFolder folder_;
  const std::string dir_ = folder_.path();
};

TEST_F(FileLockTest, OneHolderAtATimeUntilItsLockGoes) {
  const mode_t old_mask = ::umask(0);
  FileLock first = FileLock::TryAcquire(Path("a.lock"));
  ::umask(old_mask);
  ASSERT_TRUE(first.held()) << first.error();
  EXPECT_EQ(first.error(), 0);
  struct stat st = {};
  ASSERT_EQ(::stat(Path("a.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  // Refused in this process too: the lock belongs to the open file.
  const FileLock second = FileLock::TryAcquire(Path("a.lock"));
  EXPECT_FALSE(second.held());
  EXPECT_TRUE(second.held_elsewhere());
  EXPECT_EQ(second.error(), EWOULDBLOCK);

  FileLock moved = std::move(first);
  EXPECT_FALSE(first.held());
  first = FileLock();  // the moved-from object lets go of nothing
  EXPECT_TRUE(FileLock::TryAcquire(Path("a.lock")).held_elsewhere());

  moved = FileLock();
  EXPECT_TRUE(FileLock::TryAcquire(Path("a.lock")).held());
}

TEST_F(FileLockTest, AWaitForAHolderThatStaysEndsAtTheDeadline) {
  const FileLock holder = FileLock::TryAcquire(Path("a.lock"));
  ASSERT_TRUE(holder.held());
  const Deadline deadline = Deadline::After(std::chrono::milliseconds(50));
  const FileLock waiter = FileLock::Acquire(Path("a.lock"), deadline);
  EXPECT_TRUE(waiter.held_elsewhere());
  EXPECT_TRUE(deadline.Passed()) << "gave up before its deadline";
}

// A process that takes the lock, keeps it past its FileLock object and
// waits to be killed; its pid once it holds the lock, else -1.
pid_t StartHolder(const std::string& path) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    {
      FileLock lock = FileLock::TryAcquire(path);
      const bool held = lock.held();
      lock.HoldUntilExit();
      ::write(ready[1], held ? "1" : "0", 1);
    }
    for (;;) ::pause();
  }
  char answer = 0;
  const bool held = ::read(ready[0], &answer, 1) == 1 && answer == '1';
  ::close(ready[0]);
  ::close(ready[1]);
  if (held) return pid;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

TEST_F(FileLockTest, AWaiterTakesTheLockSoonAfterItsHolderIsKilled) {
  const pid_t holder = StartHolder(Path("a.lock"));
  ASSERT_GT(holder, 0);
  EXPECT_TRUE(FileLock::TryAcquire(Path("a.lock")).held_elsewhere());

  // Far beyond the test's own bound: only a waiter that notices the
  // release while waiting gets the lock before it.
  const Deadline deadline = Deadline::After(std::chrono::minutes(10));
  FileLock waiter;
  std::thread waiting([&] { waiter = FileLock::Acquire(Path("a.lock"), deadline); });
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  waiting.join();
  EXPECT_TRUE(waiter.held()) << waiter.error();
  EXPECT_FALSE(deadline.Passed());
}

TEST_F(FileLockTest, AProgramStartedWhileTheLockIsHeldDoesNotKeepIt) {
  FileLock lock = FileLock::TryAcquire(Path("a.lock"));
  ASSERT_TRUE(lock.held());
  char sleep_path[] = "/bin/sleep";
  char seconds[] = "600";
  char* argv[] = {sleep_path, seconds, nullptr};
  pid_t child = -1;
  ASSERT_EQ(::posix_spawn(&child, sleep_path, nullptr, nullptr, argv, environ), 0);
  lock = FileLock();
  EXPECT_TRUE(FileLock::TryAcquire(Path("a.lock")).held());
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

TEST_F(FileLockTest, OnlyARegularFileIsLocked) {
  ASSERT_EQ(::close(::open(Path("target").c_str(), O_CREAT | O_WRONLY, 0600)), 0);
  ASSERT_EQ(::symlink(Path("target").c_str(), Path("link").c_str()), 0);
  ASSERT_EQ(::symlink(Path("made-through-link").c_str(), Path("dangling").c_str()), 0);
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(Path("folder").c_str(), 0700), 0);
  const struct {
    const char* name;
    int error;
  } kCases[] = {
      {"link", ELOOP},    {"dangling", ELOOP},
      {"fifo", EINVAL},  // and it must not wait for a writer
      {"folder", EISDIR}, {"missing/a.lock", ENOENT},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const FileLock lock = FileLock::Acquire(Path(c.name), Deadline::After(std::chrono::seconds(1)));
    EXPECT_FALSE(lock.held());
    EXPECT_FALSE(lock.held_elsewhere());
    EXPECT_EQ(lock.error(), c.error);
  }
  EXPECT_TRUE(FileLock::TryAcquire(Path("target")).held()) << "locked through the link";
  EXPECT_FALSE(fs::exists(Path("made-through-link")));
}

// Asked to, anything but a regular file or a folder at the lock's name (left
// by a crash, a careless tool or a prank) is replaced by a new regular file:
// never followed, opened or waited on, so it never stands in the way.
TEST_F(FileLockTest, WhatIsNotARegularFileIsReplacedWhenAskedNeverFollowed) {
  ASSERT_EQ(::mkdir(Path("elsewhere").c_str(), 0700), 0);
  testing_support::WriteWholeFile(Path("elsewhere/target"), "not the lock's");
  ASSERT_EQ(::symlink(Path("elsewhere/target").c_str(), Path("link").c_str()), 0);
  ASSERT_EQ(::symlink(Path("elsewhere/made-through-link").c_str(), Path("dangling").c_str()), 0);
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  const auto acquire = [](const std::string& path) {
    return FileLock::Acquire(path, Deadline::After(std::chrono::seconds(1)),
                             FileLock::NotRegular::kReplace);
  };
  for (const char* name : {"link", "dangling", "fifo"}) {
    SCOPED_TRACE(name);
    const FileLock lock = acquire(Path(name));
    ASSERT_TRUE(lock.held()) << lock.error();
    struct stat named {
    }, held{};
    ASSERT_EQ(::lstat(Path(name).c_str(), &named), 0);
    ASSERT_EQ(::fstat(lock.fd(), &held), 0);
    EXPECT_TRUE(S_ISREG(named.st_mode));
    EXPECT_EQ(named.st_ino, held.st_ino);
    EXPECT_TRUE(FileLock::TryAcquire(Path(name)).held_elsewhere());
  }
  EXPECT_EQ(testing_support::ReadWholeFile(Path("elsewhere/target")), "not the lock's");
  EXPECT_FALSE(fs::exists(Path("elsewhere/made-through-link")));

  // A folder, or no folder for the file, is an error to report.
  ASSERT_EQ(::mkdir(Path("folder").c_str(), 0700), 0);
  EXPECT_EQ(acquire(Path("folder")).error(), EISDIR);
  EXPECT_EQ(acquire(Path("missing/a.lock")).error(), ENOENT);
  EXPECT_TRUE(fs::is_directory(Path("folder")));
}

// Between opening a file by its name and locking it, the name may be removed
// or given to another file; the lock then counts for nothing.
TEST_F(FileLockTest, ALockOnAnOpenFileCountsOnlyWhileTheNameStillNamesIt) {
  const std::string path = Path("entry");
  // What happens between the open and the lock; answers a descriptor to
  // close after the lock was tried (-1: none).
  const struct Case {
    const char* label;
    int (*meanwhile)(const std::string& path);
    FileLock::OpenFileLock expected;
  } cases[] = {
      {"untouched", [](const std::string&) { return -1; }, FileLock::OpenFileLock::kHeld},
      {"removed",
       [](const std::string& p) {
         ::unlink(p.c_str());
         return -1;
       },
       FileLock::OpenFileLock::kGone},
      {"replaced",
       [](const std::string& p) {
         ::unlink(p.c_str());
         testing_support::WriteWholeFile(p, "another");
         return -1;
       },
       FileLock::OpenFileLock::kGone},
      {"replaced by a link to it",
       [](const std::string& p) {
         ::rename(p.c_str(), (p + ".moved").c_str());
         ::symlink((p + ".moved").c_str(), p.c_str());
         return -1;
       },
       FileLock::OpenFileLock::kGone},
      {"held by another open",
       [](const std::string& p) {
         const int holder = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
         ::flock(holder, LOCK_EX);
         return holder;
       },
       FileLock::OpenFileLock::kBusy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing_support::WriteWholeFile(path, "bytes");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const int other = c.meanwhile(path);
    EXPECT_EQ(FileLock::LockOpenFile(fd, AT_FDCWD, path), c.expected);
    ::close(fd);
    if (other >= 0) ::close(other);
    ::unlink(path.c_str());
    ::unlink((path + ".moved").c_str());
  }
}

}  // namespace
}  // namespace platform
