#include "subprocess/homework/homework_unpack.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "include/cef_file_util.h"
#include "platform/file_lock.h"
#include "subprocess/homework/unzip_to_dir.h"

namespace {

constexpr char kStagingMark[] = "..";
constexpr size_t kStagingRandomChars = 6;  // mkdtemp's "XXXXXX"

// The private folder's name beside `folder`: as long as the homework
// folder's own name (at least the 8 characters it needs), so an entry's
// path there is exactly as long as it will be in the homework folder and
// the same entries fit. It begins with "..", which no homework id may hold,
// so no id ever names it.
std::string StagingPattern(const std::string& folder) {
  const size_t slash = folder.rfind('/');
  const size_t leaf = slash == std::string::npos ? folder.size() : folder.size() - slash - 1;
  const std::string parent =
      slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
  const size_t fill = std::max<size_t>(leaf, 8) - 8;
  return parent + kStagingMark + std::string(fill, '_') + std::string(kStagingRandomChars, 'X');
}

// Makes a new staging folder from `pattern` and takes its lock. Answers the
// descriptor that holds the lock, or -1 when no folder could be made.
int MakeStagingFolder(const std::string& pattern, std::string* path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) return -1;
    *path = name.data();
    const int fd = ::open(path->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) continue;  // a sweep removed it already
      ::rmdir(path->c_str());
      return -1;
    }
    using Lock = platform::FileLock::OpenFileLock;
    const Lock lock = platform::FileLock::LockOpenFile(fd, AT_FDCWD, *path);
    if (lock == Lock::kHeld || lock == Lock::kUnsupported) return fd;
    // A sweep took the new folder for a dead unpack's and removes it.
    ::close(fd);
  }
  return -1;
}

}  // namespace

bool IsStagingFolderName(const std::string& name) {
  const size_t mark = sizeof(kStagingMark) - 1;
  if (name.size() < mark + kStagingRandomChars || name.compare(0, mark, kStagingMark) != 0) {
    return false;
  }
  const size_t random = name.size() - kStagingRandomChars;
  for (size_t i = mark; i < random; ++i) {
    if (name[i] != '_') return false;
  }
  for (size_t i = random; i < name.size(); ++i) {
    const char c = name[i];
    if (!(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9')) {
      return false;
    }
  }
  return true;
}

int UnpackHomework(const std::string& archive, const std::string& folder) {
  std::string staging;
  const int lock = MakeStagingFolder(StagingPattern(folder), &staging);
  if (lock < 0) return -1;
  int result = UnzipToDir(archive, staging);
  if (result == 0) {
    CefDeleteFile(folder, true);
    if (::rename(staging.c_str(), folder.c_str()) != 0) result = -1;
  }
  if (result != 0) CefDeleteFile(staging, true);
  ::close(lock);
  return result;
}
