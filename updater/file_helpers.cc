/*
 * Builds and splits paths, lists and empties folders through the platform's directory reader, and
 * orders listing entries by their UTF-16 names. ListDirectory and DeleteDirectoryContents both
 * normalise the folder with EnsureTrailingSlash first. Each then recurses on its own, so one
 * reader covers one folder level per call.
 */
#include "updater/file_helpers.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>

#include "platform/directory.h"
#include "platform/module_folder.h"
#include "platform/win_error.h"
#include "updater/logger.h"

namespace helper {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// UTF-16 code units of a UTF-8 text, so that names sort the way their
// UTF-16 forms do (a character beyond U+FFFF is a surrogate pair, which sorts
// below U+E000..U+FFFF).
std::u16string Utf16Units(const std::string& text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    char32_t cp = c;
    size_t extra = 0;
    if (c >= 0xF0 && c < 0xF8) {
      cp = c & 0x07;
      extra = 3;
    } else if (c >= 0xE0 && c < 0xF0) {
      cp = c & 0x0F;
      extra = 2;
    } else if (c >= 0xC0 && c < 0xE0) {
      cp = c & 0x1F;
      extra = 1;
    } else if (c >= 0x80) {
      cp = 0xFFFD;
    }
    ++i;
    // A missing or non-continuation byte yields U+FFFD and breaks before ++i, so that byte is read
    // again as a new lead; a lead of 0x80..0xBF or 0xF8..0xFF becomes U+FFFD by itself.
    for (size_t k = 0; k < extra; ++k, ++i) {
      if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
        cp = 0xFFFD;
        break;
      }
      cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    }
    // Example: F0 9F 98 80 gives U+1F600; minus 0x10000 leaves 0xF600, so the pair is 0xD83D,
    // 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

}  // namespace

int EnsureTrailingSlash(const std::string& path, std::string* out) {
  if (path.empty()) return -1;
  *out = IsSeparator(path.back()) ? path : path + "/";
  return 0;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  std::string base;
  EnsureTrailingSlash(folder, &base);
  return base + name;
}

int ListDirectory(const std::string& path, std::vector<DirEntry>* entries, bool recursive) {
  std::string base;
  if (EnsureTrailingSlash(path, &base) != 0) return -1;
  return ListDirectoryImpl(base, std::string(), entries, recursive);
}

int ListDirectoryImpl(const std::string& base, const std::string& relative,
                      std::vector<DirEntry>* entries, bool recursive) {
  platform::DirectoryReader reader;  // closes the listing on every way out
  if (reader.Open(relative.empty() ? base : base + relative) != 0) return -1;
  platform::DirectoryReader::Entry found;
  while (reader.Next(&found)) {
    std::string name = relative.empty() ? found.name : relative + "/" + found.name;
    bool folder = !found.is_symlink && found.kind == platform::DirectoryReader::Kind::kDirectory;
    entries->push_back(DirEntry{folder, name});
    // A sub-folder that cannot be opened adds nothing and its failure is not passed up; the
    // returned count is the vector's whole size, including entries it held before the call.
    if (folder && recursive) ListDirectoryImpl(base, name, entries, recursive);
  }
  return static_cast<int>(entries->size());
}

int DeleteDirectoryContents(const std::string& folder, bool recursive) {
  std::string base;
  if (EnsureTrailingSlash(folder, &base) != 0) return -1;
  platform::DirectoryReader reader;
  if (reader.Open(base) != 0) return -1;
  platform::DirectoryReader::Entry found;
  while (reader.Next(&found)) {
    std::string full = base + found.name;
    if (!found.is_symlink && found.kind == platform::DirectoryReader::Kind::kDirectory) {
      // The folder itself is then removed with rmdir, whose result is not checked; without
      // `recursive` that only succeeds for a folder that is already empty.
      if (recursive) DeleteDirectoryContents(full, recursive);
      ::rmdir(full.c_str());
    } else {
      // A line is printed for each non-folder entry, with 1 or 0 for the outcome and errno mapped
      // to a Windows error code.
      int deleted = ::unlink(full.c_str()) == 0 ? 1 : 0;
      int error = deleted ? 0 : platform::Win32ErrorFromErrno(errno);
      DebugPrint("delete file %d path:%s errno:%d", deleted, full.c_str(), error);
    }
  }
  return 0;
}

int SplitPath(const std::string& path, std::string* folder, std::string* name) {
  size_t pos = path.rfind('\\');
  // Example: "/usr/bin/app" has no backslash, so the last "/" splits it into "/usr/bin" and "app";
  // "/app" has its only separator first and gives -1.
  if (pos == std::string::npos || pos == 0) pos = path.rfind('/');
  if (pos == std::string::npos || pos == 0) return -1;
  *folder = path.substr(0, pos);
  *name = path.substr(pos + 1);
  return 0;
}

int SplitModulePath(std::string* folder, std::string* name) {
  return SplitPath(platform::ExecutablePath(), folder, name);
}

bool DirEntryNameGreater(const DirEntry& a, const DirEntry& b) {
  return Utf16Units(a.name) > Utf16Units(b.name);
}

}  // namespace helper
