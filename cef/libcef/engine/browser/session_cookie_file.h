#ifndef CEF_LIBCEF_ENGINE_BROWSER_SESSION_COOKIE_FILE_H_
#define CEF_LIBCEF_ENGINE_BROWSER_SESSION_COOKIE_FILE_H_

#include <optional>
#include <string>
#include <vector>

namespace cef_engine {

// The engine's cookie file keeps only cookies with an expiry; session
// cookies are kept beside it in a file of our own, so that a login made with
// them survives a restart.
constexpr char kSessionCookieFileName[] = "SessionCookies";

// One session cookie as the file keeps it (it has no expiry by definition).
struct SessionCookie {
  std::string name;
  std::string value;
  std::string domain;
  std::string path;
  bool secure = false;
  bool http_only = false;
  // "None", "Lax" or "Strict", as in a Set-Cookie header.
  std::string same_site = "Lax";

  bool operator==(const SessionCookie& other) const;
};

// The file's text: a JSON array with one object per cookie. A cookie whose
// text is not UTF-8 is left out: JSON cannot carry it unchanged, and a
// cookie restored altered is worse than one not restored.
std::string SessionCookiesToJson(const std::vector<SessionCookie>& cookies);
// The cookies of a file's text. Entries that are not well-formed cookies
// are skipped; nullopt when the text is not a JSON array at all.
std::optional<std::vector<SessionCookie>> SessionCookiesFromJson(const std::string& text);

// Replaces the file at `path` as a whole and durably (platform's
// ReplaceFileDurably: a new temporary file beside it, flushed, renamed over
// it), readable by the user only. Whatever had the name (a link, a FIFO) is
// replaced, never written through. False when it could not be written; the
// old file then stays as it was.
bool WriteSessionCookieFile(const std::string& path, const std::vector<SessionCookie>& cookies);
// The cookies of the file at `path`; none when it is missing, too large,
// damaged, or not a regular file (a link or a FIFO is not followed or waited
// on). All but a missing file are logged.
std::vector<SessionCookie> ReadSessionCookieFile(const std::string& path);
// Removes the temporary files of writes to `path` that a kill interrupted:
// they hold cookies that may have been deleted since. Only regular files
// under the names WriteSessionCookieFile gives its temporaries are touched.
void RemoveSessionCookieLeftovers(const std::string& path);

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_BROWSER_SESSION_COOKIE_FILE_H_
