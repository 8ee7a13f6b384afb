#include "subprocess/homework/homework_unpack.h"

#include <stdlib.h>
#include <stdio.h>

#include <algorithm>
#include <vector>

#include "include/cef_file_util.h"
#include "subprocess/homework/unzip_to_dir.h"

namespace {

// The private folder's name beside `folder`: as long as the homework
// folder's own name (at least the 8 characters it needs), so an entry's
// path there is exactly as long as it will be in the homework folder and
// the same entries fit. It begins with "..", which no homework id may hold,
// so no id ever names it.
std::string StagingPattern(const std::string& folder) {
  const size_t slash = folder.rfind('/');
  const size_t leaf = slash == std::string::npos ? folder.size() : folder.size() - slash - 1;
  const std::string parent = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
  const size_t fill = std::max<size_t>(leaf, 8) - 8;
  return parent + ".." + std::string(fill, '_') + "XXXXXX";
}

}  // namespace

int UnpackHomework(const std::string& archive, const std::string& folder) {
  const std::string pattern = StagingPattern(folder);
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!::mkdtemp(name.data())) return -1;
  const std::string staging(name.data());
  int result = UnzipToDir(archive, staging);
  if (result == 0) {
    CefDeleteFile(folder, true);
    if (::rename(staging.c_str(), folder.c_str()) != 0) result = -1;
  }
  if (result != 0) CefDeleteFile(staging, true);
  return result;
}
