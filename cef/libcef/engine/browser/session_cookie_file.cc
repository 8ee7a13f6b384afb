/*
 * Saves and restores session cookies as a compact JSON array of objects with the keys name, value,
 * domain, path, secure, httponly and samesite. Writing skips cookies whose text is not UTF-8 and
 * replaces the file via ReplaceFileDurably with mode 0600. Reading opens the file through
 * OpenRegularFile, caps its size and parses it, keeping each entry that CookieFromJson accepts and
 * skipping the rest. A missing file restores nothing silently; an unreadable, oversized or
 * unparsable one restores nothing with a warning.
 */
#include "libcef/engine/browser/session_cookie_file.h"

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
#include "platform/replace_file.h"

namespace cef_engine {
namespace {

// Far above what one site's session cookies take; a larger file is not ours.
constexpr off_t kMaxFileBytes = 4 * 1024 * 1024;

// The comparison is case-sensitive: "lax" does not match, so a cookie carrying it is dropped on
// reading.
bool IsSameSite(const std::string& text) {
  return text == "None" || text == "Lax" || text == "Strict";
}

// Each field must be present with the right JSON type; otherwise the whole entry is rejected
// rather than filled with defaults.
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

}  // namespace

bool SessionCookie::operator==(const SessionCookie& other) const {
  return name == other.name && value == other.value && domain == other.domain &&
         path == other.path && secure == other.secure && http_only == other.http_only &&
         same_site == other.same_site;
}

std::string SessionCookiesToJson(const std::vector<SessionCookie>& cookies) {
  Json::Value list(Json::arrayValue);
  for (const SessionCookie& cookie : cookies) {
    // One cookie with bad text costs only itself; the rest of the list is still written.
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
  // Empty indentation makes the writer put the whole array on one line.
  builder["indentation"] = "";
  return Json::writeString(builder, list);
}

std::optional<std::vector<SessionCookie>> SessionCookiesFromJson(const std::string& text) {
  Json::Value list;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  // Text that does not parse, or parses to anything but an array, is rejected whole, whereas a bad
  // entry inside a valid array drops only that entry.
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
  if (!platform::ReplaceFileDurably(path, SessionCookiesToJson(cookies), 0600)) {
    LOG(WARNING) << "session cookies cannot be saved: " << path << ": " << std::strerror(errno);
    return false;
  }
  return true;
}

std::vector<SessionCookie> ReadSessionCookieFile(const std::string& path) {
  // A link or a FIFO in the file's place is not ours: not followed, and a
  // FIFO would block the start for ever.
  const int fd = platform::OpenRegularFile(path, O_RDONLY);
  if (fd < 0) {
    // A missing file is expected and not logged; other open failures are.
    if (errno != ENOENT) {
      LOG(WARNING) << "session cookies cannot be read (none restored): " << path << ": "
                   << std::strerror(errno);
    }
    return {};
  }
  struct stat st;
  std::string text;
  // The size is checked before the buffer is sized from it, so an oversized file is never read
  // into memory.
  bool ok = fstat(fd, &st) == 0 && st.st_size <= kMaxFileBytes;
  if (ok) {
    text.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (ok && done < text.size()) {
      const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
      // A read interrupted by a signal is retried. A zero-byte read before the fstat size is
      // reached ends the loop with ok false, so the file is treated as damaged.
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += static_cast<size_t>(n);
    }
  }
  ::close(fd);
  std::optional<std::vector<SessionCookie>> cookies;
  // A failed read leaves cookies empty, so it reaches the same warning as a damaged file.
  if (ok) cookies = SessionCookiesFromJson(text);
  if (!cookies) {
    LOG(WARNING) << "session cookie file ignored (damaged or too large): " << path;
    return {};
  }
  return std::move(*cookies);
}

void RemoveSessionCookieLeftovers(const std::string& path) {
  platform::RemoveReplaceLeftovers(path);
}

}  // namespace cef_engine
