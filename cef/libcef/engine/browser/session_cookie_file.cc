#include "libcef/engine/browser/session_cookie_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <json/json.h>

#include "include/base/cef_logging.h"
#include "platform/regular_file.h"
#include "platform/write_all.h"

namespace cef_engine {
namespace {

// Far above what one site's session cookies take; a larger file is not ours.
constexpr off_t kMaxFileBytes = 4 * 1024 * 1024;

bool IsSameSite(const std::string& text) {
  return text == "None" || text == "Lax" || text == "Strict";
}

std::optional<SessionCookie> CookieFromJson(const Json::Value& entry) {
  if (!entry.isObject()) return std::nullopt;
  const Json::Value& name = entry["name"];
  const Json::Value& value = entry["value"];
  const Json::Value& domain = entry["domain"];
  const Json::Value& path = entry["path"];
  const Json::Value& secure = entry["secure"];
  const Json::Value& http_only = entry["httponly"];
  const Json::Value& same_site = entry["samesite"];
  if (!name.isString() || !value.isString() || !domain.isString() || !path.isString() ||
      !secure.isBool() || !http_only.isBool() || !same_site.isString()) {
    return std::nullopt;
  }
  SessionCookie cookie;
  cookie.name = name.asString();
  cookie.value = value.asString();
  cookie.domain = domain.asString();
  cookie.path = path.asString();
  cookie.secure = secure.asBool();
  cookie.http_only = http_only.asBool();
  cookie.same_site = same_site.asString();
  // A cookie belongs to a host and sits under "/".
  if (cookie.domain.empty() || cookie.path.empty() || cookie.path[0] != '/' ||
      !IsSameSite(cookie.same_site)) {
    return std::nullopt;
  }
  return cookie;
}

bool IsUtf8(const std::string& text) {
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

// The temporary files are "<file name>." and this many characters of kTempChars.
constexpr size_t kTempSuffixLength = 6;
constexpr char kTempChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool IsTempName(const std::string& name, const std::string& file_name) {
  if (name.size() != file_name.size() + 1 + kTempSuffixLength ||
      name.compare(0, file_name.size(), file_name) != 0 || name[file_name.size()] != '.') {
    return false;
  }
  return name.find_first_not_of(kTempChars, file_name.size() + 1) == std::string::npos;
}

// A new file of our own beside `path`: created here (O_EXCL), never through a
// link someone left under the name. -1 with errno when none can be made.
int CreateTempFile(const std::string& path, std::string* temp) {
  constexpr int kTries = 16;
  for (int i = 0; i < kTries; ++i) {
    *temp = SessionCookieTempName(path);
    const int fd = platform::OpenRegularFile(*temp, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

std::string SessionCookieTempName(const std::string& path) {
  std::string suffix(kTempSuffixLength, 'X');
  for (char& c : suffix) c = kTempChars[g_random_int_range(0, sizeof(kTempChars) - 1)];
  return path + "." + suffix;
}

bool SessionCookie::operator==(const SessionCookie& other) const {
  return name == other.name && value == other.value && domain == other.domain &&
         path == other.path && secure == other.secure && http_only == other.http_only &&
         same_site == other.same_site;
}

std::string SessionCookiesToJson(const std::vector<SessionCookie>& cookies) {
  Json::Value list(Json::arrayValue);
  for (const SessionCookie& cookie : cookies) {
    if (!IsUtf8(cookie.name) || !IsUtf8(cookie.value) || !IsUtf8(cookie.domain) ||
        !IsUtf8(cookie.path)) {
      LOG(WARNING) << "a session cookie that is not UTF-8 text is not saved";
      continue;
    }
    Json::Value entry(Json::objectValue);
    entry["name"] = cookie.name;
    entry["value"] = cookie.value;
    entry["domain"] = cookie.domain;
    entry["path"] = cookie.path;
    entry["secure"] = cookie.secure;
    entry["httponly"] = cookie.http_only;
    entry["samesite"] = cookie.same_site;
    list.append(std::move(entry));
  }
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, list);
}

std::optional<std::vector<SessionCookie>> SessionCookiesFromJson(const std::string& text) {
  Json::Value list;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  if (!reader->parse(text.data(), text.data() + text.size(), &list, &errors) || !list.isArray()) {
    return std::nullopt;
  }
  std::vector<SessionCookie> cookies;
  for (const Json::Value& entry : list) {
    if (std::optional<SessionCookie> cookie = CookieFromJson(entry)) {
      cookies.push_back(std::move(*cookie));
    }
  }
  return cookies;
}

bool WriteSessionCookieFile(const std::string& path, const std::vector<SessionCookie>& cookies) {
  const std::string text = SessionCookiesToJson(cookies);
  std::string temp;
  const int fd = CreateTempFile(path, &temp);
  if (fd < 0) {
    LOG(WARNING) << "session cookies cannot be saved: " << path << ": " << std::strerror(errno);
    return false;
  }
  const bool written = platform::WriteAll(fd, text.data(), text.size()) && fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
    LOG(WARNING) << "session cookies cannot be saved: " << path << ": " << std::strerror(errno);
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

std::vector<SessionCookie> ReadSessionCookieFile(const std::string& path) {
  // A link or a FIFO in the file's place is not ours: not followed, and a
  // FIFO would block the start for ever.
  const int fd = platform::OpenRegularFile(path, O_RDONLY);
  if (fd < 0) {
    if (errno != ENOENT) {
      LOG(WARNING) << "session cookies cannot be read (none restored): " << path << ": "
                   << std::strerror(errno);
    }
    return {};
  }
  struct stat st;
  std::string text;
  bool ok = fstat(fd, &st) == 0 && st.st_size <= kMaxFileBytes;
  if (ok) {
    text.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (ok && done < text.size()) {
      const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += static_cast<size_t>(n);
    }
  }
  ::close(fd);
  std::optional<std::vector<SessionCookie>> cookies;
  if (ok) cookies = SessionCookiesFromJson(text);
  if (!cookies) {
    LOG(WARNING) << "session cookie file ignored (damaged or too large): " << path;
    return {};
  }
  return std::move(*cookies);
}

void RemoveSessionCookieLeftovers(const std::string& path) {
  gchar* folder_name = g_path_get_dirname(path.c_str());
  gchar* base_name = g_path_get_basename(path.c_str());
  const std::string file_name = base_name;
  const int folder = ::open(folder_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  g_free(folder_name);
  g_free(base_name);
  if (folder < 0) return;
  DIR* entries = fdopendir(folder);
  if (!entries) {
    ::close(folder);
    return;
  }
  while (const struct dirent* entry = readdir(entries)) {
    const std::string name = entry->d_name;
    if (!IsTempName(name, file_name)) continue;
    struct stat st;
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
      continue;
    }
    if (unlinkat(folder, name.c_str(), 0) == 0) {
      LOG(INFO) << "left-over session cookie file removed: " << name;
    }
  }
  closedir(entries);
}

}  // namespace cef_engine
