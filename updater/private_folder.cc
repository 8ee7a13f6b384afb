/*
 * Provides a folder that only the current user can enter. An existing or newly made folder is
 * checked for type and owner, and loses any group and other access. The runtime folder comes from
 * XDG_RUNTIME_DIR when it qualifies, and otherwise from a per-user folder in the temporary folder.
 */
#include "updater/private_folder.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/user_folders.h"
#include "updater/file_helpers.h"

namespace helper {

bool EnsurePrivateFolder(const std::string& path) {
  if (path.empty()) return false;
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  // Opened without following a link, so the checks and the mode change act
  // on the very folder that is then used.
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
  // Keeps the owner and special bits. For example, mode 0755 becomes 0700.
  if (ok && (st.st_mode & 077) != 0) ok = ::fchmod(fd, st.st_mode & 07700) == 0;
  ::close(fd);
  return ok;
}

std::string RuntimeFolder() {
  const char* xdg = ::getenv("XDG_RUNTIME_DIR");
  if (xdg && xdg[0] == '/') {
    struct stat st {};
    if (::lstat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 077) == 0) {
      return xdg;
    }
  }
  std::string fallback = JoinPath(platform::TempFolder(),
                                  "zumova-runtime-" + std::to_string(::geteuid()));
  return EnsurePrivateFolder(fallback) ? fallback : std::string();
}

}  // namespace helper
