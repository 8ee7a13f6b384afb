/*
 * Creates a folder with mode 0700 or accepts an existing one. It then checks, through an fd opened
 * without following links, that it is a folder owned by the effective user that group and others
 * cannot write, and strips their remaining permission bits. IsPrivateFolder only checks, by lstat,
 * for a given uid.
 */
#include "platform/private_folder.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/directory.h"

namespace platform {

bool EnsurePrivateFolder(const std::string& path, MissingParents parents) {
  if (path.empty()) return false;
  int made = ::mkdir(path.c_str(), 0700);
  const size_t slash = path.find_last_of('/');
  // Parents are made only after a first mkdir reports ENOENT, and never when the only slash is the
  // leading one.
  if (made != 0 && errno == ENOENT && parents == MissingParents::kMake &&
      slash != std::string::npos && slash > 0) {
    CreateDirectoryTree(path.substr(0, slash), 0700);
    made = ::mkdir(path.c_str(), 0700);
  }
  if (made != 0 && errno != EEXIST) return false;
  // Opened without following a link, so the checks and the mode change act
  // on the very folder that is then used.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
            (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  if (ok && (st.st_mode & 077) != 0) ok = ::fchmod(fd, st.st_mode & 07700) == 0;
  ::close(fd);
  return ok;
}

bool IsPrivateFolder(const std::string& path, uid_t uid) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0;
}

}  // namespace platform
