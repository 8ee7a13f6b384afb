#include "subprocess/homework/homework_sweep.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "include/cef_file_util.h"
#include "platform/directory.h"
#include "platform/file_lock.h"
#include "subprocess/homework/homework_paths.h"
#include "subprocess/homework/homework_unpack.h"
#include "subprocess/homework/http_downloader.h"

namespace {

enum class Leftover { kNone, kDownload, kStaging };

Leftover LeftoverKind(const std::string& name) {
  if (IsStagingFolderName(name)) return Leftover::kStaging;
  const std::string target = DownloadTargetOf(name);
  constexpr size_t kZip = 4;  // ".zip"
  if (target.size() > kZip && target.compare(target.size() - kZip, kZip, ".zip") == 0 &&
      IsAcceptedHomeworkId(target.substr(0, target.size() - kZip))) {
    return Leftover::kDownload;
  }
  return Leftover::kNone;
}

// Removes the entry `name` of `root` (open as `dir`) when it is of the kind
// its name says and its lock can be taken.
void RemoveUnowned(const std::string& root, int dir, const std::string& name, Leftover kind) {
  const bool folder = kind == Leftover::kStaging;
  // Files are opened for writing: some network file systems lock only
  // those. O_NONBLOCK: a FIFO in its place must not hold the sweep.
  const int flags = folder ? O_RDONLY | O_DIRECTORY : O_WRONLY | O_NONBLOCK | O_NOCTTY;
  const int fd = ::openat(dir, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat status {};
  const bool right_type =
      ::fstat(fd, &status) == 0 && (folder ? S_ISDIR(status.st_mode) : S_ISREG(status.st_mode));
  if (right_type &&
      platform::FileLock::LockOpenFile(fd, dir, name) == platform::FileLock::OpenFileLock::kHeld) {
    if (folder) {
      // Removes links inside, never what they point to.
      CefDeleteFile(root + "/" + name, true);
    } else {
      ::unlinkat(dir, name.c_str(), 0);
    }
  }
  ::close(fd);
}

}  // namespace

void SweepHomeworkLeftovers(const std::string& root) {
  platform::DirectoryReader reader;
  if (reader.Open(root) != 0) return;
  std::vector<std::pair<std::string, Leftover>> found;
  platform::DirectoryReader::Entry entry;
  while (reader.Next(&entry)) {
    const Leftover kind = entry.is_symlink ? Leftover::kNone : LeftoverKind(entry.name);
    if (kind != Leftover::kNone) found.emplace_back(entry.name, kind);
  }
  reader.Close();
  if (found.empty()) return;
  const int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  for (const auto& [name, kind] : found) RemoveUnowned(root, dir, name, kind);
  ::close(dir);
}
