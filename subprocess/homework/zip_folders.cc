#include "subprocess/homework/zip_folders.h"

#include <errno.h>
#include <sys/stat.h>

namespace {

// An archive of many deep folders would otherwise be remembered path by
// path, far beyond its own size; past this many bytes of paths the memory
// starts over, and a forgotten folder is only checked again. Bounded by
// bytes, not by count: thousands of folders of ordinary depth all fit.
constexpr size_t kMaxRememberedBytes = 128 * 1024;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsRealFolder(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

ZipFolders::ZipFolders(const std::string& root,
                       std::function<void(const std::string&)> before_making)
    : base_(root), before_making_(std::move(before_making)) {
  if (!base_.empty() && !IsSeparator(base_.back())) base_ += '/';
}

bool ZipFolders::Ensure(const std::string& relative) {
  std::string prefix;
  size_t start = 0;
  while (start < relative.size()) {
    size_t end = start;
    while (end < relative.size() && !IsSeparator(relative[end])) ++end;
    if (end > start) {
      if (!prefix.empty()) prefix += '/';
      prefix.append(relative, start, end - start);
      if (made_.count(prefix) == 0) {
        const std::string folder = base_ + prefix;
        if (before_making_) before_making_(folder);
        if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
        if (!IsRealFolder(folder)) return false;
        if (remembered_bytes_ + prefix.size() > kMaxRememberedBytes) {
          made_.clear();
          remembered_bytes_ = 0;
        }
        made_.insert(prefix);
        remembered_bytes_ += prefix.size();
      }
    }
    start = end + 1;
  }
  return true;
}
