#ifndef UPDATER_FILE_HELPERS_H_
#define UPDATER_FILE_HELPERS_H_

#include <string>
#include <vector>

namespace helper {

// One entry of a folder listing; in a recursive listing `name` is the path
// below the listed folder.
struct DirEntry {
  bool isDirectory = false;
  std::string name;
};

// -1 for an empty path; otherwise `out` = `path` ending in "/" (a path that
// already ends in "/" or "\" is kept as it is), and 0.
int EnsureTrailingSlash(const std::string& path, std::string* out);

// `folder` with a trailing separator, then `name`.
std::string JoinPath(const std::string& folder, const std::string& name);

// Appends the entries of `path` ("." and ".." left out) to `entries`; with
// `recursive`, each folder's entries follow the folder's own entry. Symbolic
// links are listed as files and never followed. -1 for an empty path or a
// folder that cannot be opened, else the number of entries in the list.
int ListDirectory(const std::string& path, std::vector<DirEntry>* entries, bool recursive);
int ListDirectoryImpl(const std::string& base, const std::string& relative,
                      std::vector<DirEntry>* entries, bool recursive);

// Deletes the files and sub-folders of `folder` (their contents first when
// `recursive`), printing one "ZUMOVA:" line per deleted file. Symbolic links
// are removed, never followed. -1 for an empty path or a folder that cannot
// be opened, else 0.
int DeleteDirectoryContents(const std::string& folder, bool recursive);

// Splits `path` at its last separator: "\" unless there is none or it is the
// first character, else "/". 0 with both parts set when a separator lies
// beyond the first character; otherwise -1 and both outputs left unchanged.
int SplitPath(const std::string& path, std::string* folder, std::string* name);
// SplitPath on the running program's full path.
int SplitModulePath(std::string* folder, std::string* name);

// True when a's name is greater than b's, comparing the UTF-16 code units of
// the names one by one; on an equal common prefix the longer name is greater.
bool DirEntryNameGreater(const DirEntry& a, const DirEntry& b);

}  // namespace helper

#endif  // UPDATER_FILE_HELPERS_H_
