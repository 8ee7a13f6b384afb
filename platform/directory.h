#ifndef PLATFORM_DIRECTORY_H_
#define PLATFORM_DIRECTORY_H_

#include <dirent.h>

#include <string>

namespace platform {

// Folder services. Paths are UTF-8; results that callers print or report are
// Windows error numbers (see win_error.h), 0 meaning success.

// Whether anything exists at `path` (symbolic links followed).
bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);

// Creates one folder; its parent must exist. An existing path gives 183.
int CreateDirectory(const std::string& path, unsigned mode = 0755);

// Creates `path` and any missing parents; 0 when the folder exists afterwards.
int CreateDirectoryTree(const std::string& path, unsigned mode = 0755);

// Deletes `path` and everything below it; 0 when nothing is left there.
int RemoveTree(const std::string& path);

// Renames `from` to `to` (same file system).
int MovePath(const std::string& from, const std::string& to);

// Lists the entries of one folder ("." and ".." are left out).
class DirectoryReader {
 public:
  enum class Kind { kFile, kDirectory, kOther };
  struct Entry {
    std::string name;
    Kind kind = Kind::kOther;  // of the link's target for symbolic links
    bool is_symlink = false;
  };

  DirectoryReader() = default;
  ~DirectoryReader();
  DirectoryReader(const DirectoryReader&) = delete;
  DirectoryReader& operator=(const DirectoryReader&) = delete;

  // 0 when the folder is open for listing, else the error number
  // (a missing folder gives 3, a path that is no folder 267).
  int Open(const std::string& path);
  // False at the end of the listing or on an error; error() tells which.
  bool Next(Entry* entry);
  // 0 after a normal end, else the error number that stopped the listing.
  int error() const { return error_; }
  void Close();

 private:
  DIR* dir_ = nullptr;
  int error_ = 0;
};

}  // namespace platform

#endif  // PLATFORM_DIRECTORY_H_
