#include "subprocess/homework/homework_unpack.h"

#include <stdlib.h>
#include <stdio.h>

#include <vector>

#include "include/cef_file_util.h"
#include "subprocess/homework/unzip_to_dir.h"

int UnpackHomework(const std::string& archive, const std::string& folder) {
  std::string pattern = folder + ".unzip-XXXXXX";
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
