#include "testing/support/temp_folder.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

// A folder without write or search permission keeps its entries, even from
// their owner: give each folder back to its owner before removing the tree.
void OpenUpFolders(const fs::path& folder) {
  struct stat st;
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  if (::chmod(folder.c_str(), 0700) != 0) return;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    OpenUpFolders(it->path());
  }
}

}  // namespace

TempFolder::TempFolder() : TempFolder(fs::temp_directory_path().string()) {}

TempFolder::TempFolder(const std::string& parent) {
  std::string pattern = (fs::path(parent) / "zumova-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  path_ = pattern;
}

TempFolder::~TempFolder() { RemoveTree(path_); }

void RemoveTree(const std::string& path) {
  OpenUpFolders(path);
  std::error_code ec;
  fs::remove_all(path, ec);
}

}  // namespace testing_support
