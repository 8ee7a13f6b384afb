/*
 * Wraps platform file calls in two whole-file readers in text mode, an existence check and a
 * recursive folder copy. The copy creates each target folder first, then copies the entries into
 * it, stopping at the first error.
 */
#include "common/util/file_util.h"

#include <algorithm>
#include <cstring>

#include "platform/directory.h"
#include "platform/file_copy.h"
#include "platform/text_file.h"
#include "platform/win_error.h"

std::string ReadFileToString(const std::string& path) {
  std::string text;
  if (!platform::ReadTextFile(path, &text)) return std::string();
  // Resizing to strlen drops everything from the first zero byte on, so a file holding "ab", a
  // zero byte, then "cd" gives "ab".
  text.resize(std::strlen(text.c_str()));
  return text;
}

int64_t ReadFileBytes(const std::string& path, std::unique_ptr<char[]>* buffer) {
  std::string text;
  uint64_t file_size = 0;
  if (!platform::ReadTextFile(path, &text, &file_size)) return -1;
  if (buffer) {
    // Zero-filled and as large as the file; text mode may fill less of it,
    // and a file that grew after its size was taken must not fill more.
    const size_t size = static_cast<size_t>(file_size);
    auto block = std::make_unique<char[]>(size);
    std::copy_n(text.begin(), std::min(text.size(), size), block.get());
    *buffer = std::move(block);
  }
  return static_cast<int64_t>(file_size);
}

bool PathExists(const std::string& path) { return platform::PathExists(path); }

int CopyDirectory(const std::string& source, const std::string& target) {
  int err = platform::CreateDirectory(target);
  if (err != 0) return err;

  platform::DirectoryReader reader;
  err = reader.Open(source);
  // Only a missing source counts as success, and the target created above stays empty.
  if (err == platform::kErrorPathNotFound) return 0;  // nothing to copy
  if (err != 0) return err;

  using Kind = platform::DirectoryReader::Kind;
  platform::DirectoryReader::Entry entry;
  while (reader.Next(&entry)) {
    // The check also skips "." and ".." whenever the reader lists them, which keeps the recursion
    // from revisiting the same folder or its parent.
    if (entry.name[0] == '.') continue;
    const std::string from = source + "/" + entry.name;
    const std::string to = target + "/" + entry.name;
    if (entry.kind == Kind::kFile) {
      err = platform::CopyFileNoOverwrite(from, to);
    } else if (entry.kind == Kind::kDirectory && !entry.is_symlink) {
      // The recursive call creates `to` first, so a subfolder that already exists stops the whole
      // copy with its error.
      err = CopyDirectory(from, to);
    } else {
      continue;
    }
    if (err != 0) return err;
  }
  // Once the entries run out, the reader's own error, if any, becomes the result.
  return reader.error();
}
