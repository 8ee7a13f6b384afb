#ifndef TESTING_SUPPORT_TEMP_FOLDER_H_
#define TESTING_SUPPORT_TEMP_FOLDER_H_

#include <string>

namespace testing_support {

// A fresh private (0700) folder under the temporary folder ($TMPDIR, else
// /tmp), removed with everything in it at the end of the scope. Throws
// std::system_error when no folder can be made, so a test never writes
// beside an empty path.
class TempFolder {
 public:
  TempFolder();
  // The same in `parent` in place of the temporary folder.
  explicit TempFolder(const std::string& parent);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Removes `path` and everything below it, folders whose permissions a test
// took away included; links are removed, never followed.
void RemoveTree(const std::string& path);

}  // namespace testing_support

#endif  // TESTING_SUPPORT_TEMP_FOLDER_H_
