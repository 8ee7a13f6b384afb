#ifndef SUBPROCESS_HOMEWORK_ZIP_FOLDERS_H_
#define SUBPROCESS_HOMEWORK_ZIP_FOLDERS_H_

#include <functional>
#include <string>
#include <unordered_set>

// Makes the folders of entries below a root, each "/" or "\" separated
// prefix as a real folder (a file or a symbolic link in the way fails it).
// Folders it made or found real are remembered (up to a bound on their
// paths' bytes, then it starts over), so that the entries of one folder do not make and check it
// again.
class ZipFolders {
 public:
  // `before_making` is told the full path of a folder before it is made or
  // checked while not remembered.
  explicit ZipFolders(const std::string& root,
                      std::function<void(const std::string&)> before_making = nullptr);

  // Makes every missing folder of `relative`; false when one is not a real
  // folder afterwards.
  bool Ensure(const std::string& relative);

 private:
  std::string base_;  // the root with a trailing "/"
  std::function<void(const std::string&)> before_making_;
  std::unordered_set<std::string> made_;  // relative paths, "/" separated
  size_t remembered_bytes_ = 0;  // their lengths together
};

#endif  // SUBPROCESS_HOMEWORK_ZIP_FOLDERS_H_
