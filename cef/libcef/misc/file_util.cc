/*
 * Wraps std::filesystem to create, delete and check directories, reporting failure by return
 * value, with errors taken as error codes instead of exceptions.
 */
#include "include/cef_file_util.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

bool CefCreateDirectory(const CefString& full_path) {
  const fs::path path(full_path.ToString());
  if (path.empty()) return false;
  std::error_code ec;
  fs::create_directories(path, ec);
  // Success is judged by the result, so a directory that already existed counts as created.
  return fs::is_directory(path, ec);
}

bool CefDeleteFile(const CefString& path, bool recursive) {
  const fs::path target(path.ToString());
  if (target.empty()) return false;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(target, ec);
  // A missing target counts as deleted; with symlink_status a link is removed itself, never what
  // it points to.
  if (status.type() == fs::file_type::not_found) return true;
  if (ec) return false;
  if (recursive && status.type() == fs::file_type::directory) {
    fs::remove_all(target, ec);
  } else {
    fs::remove(target, ec);  // a non-empty folder fails here
  }
  return !ec;
}

bool CefDirectoryExists(const CefString& path) {
  std::error_code ec;
  return fs::is_directory(fs::path(path.ToString()), ec);
}
