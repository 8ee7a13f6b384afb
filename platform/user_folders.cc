/*
 * Builds the user's data and temporary folder paths from environment variables. HOME falls back to
 * the password database's entry and then to "/", so a path is always returned.
 */
#include "platform/user_folders.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

namespace platform {
namespace {

std::string HomeFolder() {
  const char* home = ::getenv("HOME");
  if (home && *home) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf answers -1 when there is no fixed limit; the buffer is then 16384 bytes.
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd pw {};
  struct passwd* result = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result &&
      result->pw_dir) {
    return result->pw_dir;
  }
  return "/";
}

}  // namespace

std::string UserDataFolder() {
  const char* xdg = ::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return xdg;
  std::string home = HomeFolder();
  // One trailing slash is dropped, so a home of "/" gives "/.local/share" rather than
  // "//.local/share".
  if (!home.empty() && home.back() == '/') home.pop_back();
  return home + "/.local/share";
}

std::string TempFolder() {
  const char* tmp = ::getenv("TMPDIR");
  if (tmp && *tmp) return tmp;
  return "/tmp";
}

}  // namespace platform
