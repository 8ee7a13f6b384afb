/*
 * Checks by experiment whether the second user can reach a folder, and uses that check to place a
 * temporary folder the user can enter. The check forks a child that drops to that user and group
 * and tries to search the folder; the child's exit code is the answer.
 */
#include "testing/support/second_user.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace testing_support {

bool SecondUserCanReach(const std::string& folder) {
  if (::geteuid() != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    // Only async-signal-safe calls: the parent may have threads.
    if (::setgroups(0, nullptr) != 0 ||
        ::setresgid(kSecondGroupId, kSecondGroupId, kSecondGroupId) != 0 ||
        ::setresuid(kSecondUserId, kSecondUserId, kSecondUserId) != 0) {
      ::_exit(2);
    }
    ::_exit(::access(folder.c_str(), X_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  // Exit 2 means switching to the user failed and 1 that access was denied; both come back false.
  if (::waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

SecondUserFolder::SecondUserFolder() {
  if (::geteuid() != 0) {
    why_not_ = "needs root to act as a second user";
    return;
  }
  const std::string temporary = std::filesystem::temp_directory_path().string();
  for (const std::string& parent : {temporary, std::string("/tmp")}) {
    if (!SecondUserCanReach(parent)) continue;
    folder_.emplace(parent);
    ::chmod(folder_->path().c_str(), 0755);
    return;
  }
  why_not_ = "the second user can reach neither the temporary folder (" + temporary + ") nor /tmp";
}

}  // namespace testing_support
