/*
 * Wraps POSIX folder calls so that each failure comes back as a Windows error number from
 * DirError, with 0 meaning success. CreateDirectoryTree builds a path one prefix at a time.
 * DirectoryReader keeps one DIR stream open between Open and Close, and Next records in error_ why
 * a listing stopped.
 */
#include "platform/directory.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/win_error.h"

namespace platform {
namespace {

int DirError(int err) { return Win32ErrorFromErrno(err, ErrnoSubject::kDirectory); }

}  // namespace

bool PathExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int CreateDirectory(const std::string& path, unsigned mode) {
  if (path.empty()) return DirError(ENOENT);
  return ::mkdir(path.c_str(), mode) == 0 ? 0 : DirError(errno);
}

int CreateDirectoryTree(const std::string& path, unsigned mode) {
  if (path.empty()) return DirError(ENOENT);
  if (IsDirectory(path)) return 0;
  // Walk down the components, creating each one that is missing.
  size_t pos = 0;
  while (pos != std::string::npos) {
    // Searching from pos + 1 skips a leading slash. For "/a/b" the parts are "/a" and then "/a/b",
    // and npos makes the last part the whole path, which ends the loop.
    pos = path.find('/', pos + 1);
    std::string part = path.substr(0, pos);
    if (part.empty() || part.back() == '/') continue;
    if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return DirError(errno);
  }
  // EEXIST was let through above, so this check catches a file standing at the path.
  return IsDirectory(path) ? 0 : DirError(EEXIST);
}

int RemoveTree(const std::string& path) {
  std::error_code ec;
  // remove_all reports through ec instead of throwing, and a missing path counts as removed,
  // giving 0.
  std::filesystem::remove_all(path, ec);
  if (ec) return DirError(ec.value());
  return 0;
}

int MovePath(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : DirError(errno);
}

DirectoryReader::~DirectoryReader() { Close(); }

int DirectoryReader::Open(const std::string& path) {
  Close();
  error_ = 0;
  dir_ = ::opendir(path.c_str());
  if (!dir_) error_ = DirError(errno);
  return error_;
}

bool DirectoryReader::Next(Entry* entry) {
  if (!dir_) return false;
  for (;;) {
    // readdir returns null both at the end and on failure; only errno, cleared here, tells the two
    // apart.
    errno = 0;
    struct dirent* d = ::readdir(dir_);
    if (!d) {
      error_ = DirError(errno);
      return false;
    }
    std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    entry->name = std::move(name);
    entry->is_symlink = d->d_type == DT_LNK;
    entry->kind = d->d_type == DT_REG   ? Kind::kFile
                  : d->d_type == DT_DIR ? Kind::kDirectory
                                        : Kind::kOther;
    // With DT_UNKNOWN, fstatat must supply both the link test and the kind. For a link, the
    // followed fstatat gives the target's kind, and a dangling link stays kOther.
    if (d->d_type == DT_UNKNOWN || d->d_type == DT_LNK) {
      struct stat st {};
      if (d->d_type == DT_UNKNOWN &&
          ::fstatat(::dirfd(dir_), d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        entry->is_symlink = S_ISLNK(st.st_mode);
      }
      entry->kind = Kind::kOther;
      if (::fstatat(::dirfd(dir_), d->d_name, &st, 0) == 0) {
        entry->kind = S_ISREG(st.st_mode)   ? Kind::kFile
                      : S_ISDIR(st.st_mode) ? Kind::kDirectory
                                            : Kind::kOther;
      }
    }
    return true;
  }
}

void DirectoryReader::Close() {
  if (dir_) ::closedir(dir_);
  dir_ = nullptr;
}

}  // namespace platform
