/*
 * Checks a URL against a short list of schemes and hands the allowed ones to xdg-open as a child
 * process whose output goes to /dev/null.
 */
#include "subprocess/open_external.h"

#include <glib.h>

#include "common/util/debug_log.h"

bool IsOpenableExternalUrl(const std::string& url) {
  // Blanks and control characters have no place in an address to open.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  // Parsing comes after the byte scan, so a URL with a space or newline never reaches GLib; a
  // relative URL fails to parse and is refused.
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  // Lowercasing lets "HTTPS:" and "Mailto:" match; the copy is freed once it is in `s`.
  gchar* scheme = g_ascii_strdown(g_uri_get_scheme(uri), -1);
  const std::string s = scheme;
  g_free(scheme);
  const char* host = g_uri_get_host(uri);
  bool ok = false;
  // "http:foo" parses without a host and is refused; mailto needs no host.
  if (s == "http" || s == "https")
    ok = host && *host;
  else if (s == "mailto")
    ok = true;
  g_uri_unref(uri);
  return ok;
}

bool OpenExternalUrl(const std::string& url) {
  if (!IsOpenableExternalUrl(url)) {
    DebugLog("openExternal refused %s", url.c_str());
    return false;
  }
  // xdg-open is the only program run, and the URL is its single argument.
  gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(url.c_str()), nullptr};
  GError* error = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib reaps the opener itself.
  const gboolean started =
      g_spawn_async(nullptr, argv, nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                             G_SPAWN_STDERR_TO_DEV_NULL),
                    nullptr, nullptr, nullptr, &error);
  // The error is logged and then freed.
  if (!started) {
    DebugLog("openExternal failed %s", error ? error->message : "");
    g_clear_error(&error);
  }
  return started;
}
