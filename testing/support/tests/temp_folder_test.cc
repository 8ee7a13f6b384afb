#include "testing/support/temp_folder.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

constexpr uid_t kNobody = 65534;

// What the child reports through its exit status.
enum Outcome { kRemoved = 0, kSetupFailed = 1, kLeftBehind = 2, kNoTemporaryFolder = 3 };

// In a child: makes a TempFolder holding a read-only folder, a folder
// without any permission (both holding files and folders) and a link to
// `outside`, writes its path to `fd`, lets it go and says whether it is gone.
Outcome MakeLockedTreeAndLetItGo(const std::string& outside, int fd) {
  if (::geteuid() == 0 &&
      (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
    return kSetupFailed;
  }
  // A private TMPDIR of root's is closed to the second user.
  const char* tmpdir = ::getenv("TMPDIR");
  if (::access(tmpdir && *tmpdir ? tmpdir : "/tmp", W_OK | X_OK) != 0) return kNoTemporaryFolder;
  std::string path;
  try {
    TempFolder folder;
    path = folder.path();
    if (::write(fd, path.data(), path.size()) != static_cast<ssize_t>(path.size())) {
      return kSetupFailed;
    }
    ::close(fd);
    for (const char* below : {"read_only/deep", "no_access/deep"}) {
      fs::create_directories(folder / below);
      std::ofstream(folder / below + "/file") << "x";
    }
    std::ofstream(folder / "read_only/file") << "x";
    fs::create_directory_symlink(outside, folder / "link");
    if (::chmod((folder / "read_only/deep").c_str(), 0500) != 0 ||
        ::chmod((folder / "read_only").c_str(), 0500) != 0 ||
        ::chmod((folder / "no_access").c_str(), 0) != 0) {
      return kSetupFailed;
    }
  } catch (const std::exception&) {
    return kSetupFailed;
  }
  return ::access(path.c_str(), F_OK) == 0 ? kLeftBehind : kRemoved;
}

// All of the child's tree goes, and nothing is removed through the link.
// Permissions do not bind the superuser: as root, a second user does it.
TEST(TempFolderTest, RemovesFoldersATestLockedAndNothingThroughLinks) {
  TempFolder outside;
  std::ofstream(outside / "keep") << "x";
  if (::geteuid() == 0) ::chmod(outside.path().c_str(), 0777);

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    _exit(MakeLockedTreeAndLetItGo(outside.path(), pipe_fds[1]));
  }
  ::close(pipe_fds[1]);
  char buffer[4096];
  const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
  ::close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Whatever the child left is removed here, as the superuser when root.
  if (n > 0) testing_support::RemoveTree(std::string(buffer, static_cast<size_t>(n)));

  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNoTemporaryFolder) {
    GTEST_SKIP() << "the second user cannot write in the temporary folder";
  }
  EXPECT_EQ(WEXITSTATUS(status), kRemoved);
  EXPECT_TRUE(fs::exists(outside / "keep"));
}

}  // namespace
