#include "platform/runtime_folder.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>

#include "platform/directory.h"
#include "platform/private_folder.h"
#include "platform/user_folders.h"

namespace platform {
namespace {

// Where the short folder's path is recorded inside the runtime folder.
constexpr char kSocketFolderRecord[] = "socket-folder";

// The short folder's path is at most this long, which leaves every name up
// to kMaxSocketPathLength - kMaxShortFolderLength - 1 characters.
constexpr size_t kMaxShortFolderLength = 40;

// Says once per process, on standard error, what cannot work without a
// private place for the local sockets.
void ReportNoSocketFolder(const std::string& why) {
  static std::atomic<bool> reported{false};
  if (reported.exchange(true)) return;
  fprintf(stderr, "zumova: %s: updates and crash reports will not work\n", why.c_str());
}

// The recorded short folder when it is still a private folder of this user.
std::string RecordedShortFolder(int record_fd) {
  char buffer[kMaxShortFolderLength + 1];
  const ssize_t n = ::pread(record_fd, buffer, sizeof buffer, 0);
  if (n <= 0 || static_cast<size_t>(n) > kMaxShortFolderLength || buffer[0] != '/') {
    return std::string();
  }
  const std::string folder(buffer, static_cast<size_t>(n));
  return IsPrivateFolder(folder, ::geteuid()) ? folder : std::string();
}

// A new folder with a random name (so no other user can make it first), in
// the temporary folder when its path is short enough, else in /tmp.
std::string MakeShortFolder() {
  for (const std::string& parent : {TempFolder(), std::string("/tmp")}) {
    std::string pattern = parent + "/zumova-XXXXXX";
    if (pattern.size() > kMaxShortFolderLength) continue;
    if (::mkdtemp(&pattern[0])) return pattern;
  }
  return std::string();
}

// The short folder every process of this user uses, made and recorded in
// `runtime` by the first one that needs it. "" when none can be had.
std::string ShortSocketFolder(const std::string& runtime) {
  const std::string record = runtime + "/" + kSocketFolderRecord;
  const int fd = ::open(record.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::string();
  // Held while the record is read and, when needed, replaced, so that two
  // processes never make two folders.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  std::string folder = RecordedShortFolder(fd);
  if (folder.empty()) {
    folder = MakeShortFolder();
    if (!folder.empty() && (::ftruncate(fd, 0) != 0 ||
                            ::pwrite(fd, folder.data(), folder.size(), 0) !=
                                static_cast<ssize_t>(folder.size()))) {
      ::rmdir(folder.c_str());
      folder.clear();
    }
  }
  ::close(fd);  // lets go of the lock
  return folder;
}

}  // namespace

std::string UserRuntimeFolder() {
  const char* xdg = ::getenv("XDG_RUNTIME_DIR");
  if (xdg && xdg[0] == '/' && IsPrivateFolder(xdg, ::geteuid())) return xdg;
  const std::string fallback = UserDataFolder() + "/zumova-runtime";
  if (CreateDirectoryTree(fallback, 0700) != 0) return std::string();
  return IsPrivateFolder(fallback, ::geteuid()) ? fallback : std::string();
}

std::string SocketFolder(size_t name_length) {
  if (name_length == 0 || name_length + 1 + kMaxShortFolderLength > kMaxSocketPathLength) {
    return std::string();
  }
  const std::string runtime = UserRuntimeFolder();
  if (runtime.empty()) {
    ReportNoSocketFolder("no private runtime folder (XDG_RUNTIME_DIR, or zumova-runtime in " +
                         UserDataFolder() + ")");
    return std::string();
  }
  if (runtime.size() + 1 + name_length <= kMaxSocketPathLength) return runtime;
  const std::string folder = ShortSocketFolder(runtime);
  if (folder.empty()) ReportNoSocketFolder("no short private folder for local sockets");
  return folder;
}

}  // namespace platform
