#include "libcef/engine/common/request_maker.h"

#include <glib.h>

namespace cef_engine {
namespace {

bool StartsWithFileScheme(const std::string& url) {
  // Case-insensitive, so a page URL starting "FILE:" counts too.
  return g_ascii_strncasecmp(url.c_str(), "file:", 5) == 0;
}

// An http or https origin as the engine writes it: scheme, "://", host and
// an optional port, nothing after.
bool IsWebOrigin(const std::string& origin) {
  GUri* uri = g_uri_parse(origin.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  const char* path = g_uri_get_path(uri);
  const bool web =
      scheme &&
      (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0) &&
      host && *host && (!path || !*path) && !g_uri_get_query(uri) && !g_uri_get_fragment(uri) &&
      !g_uri_get_userinfo(uri);
  g_uri_unref(uri);
  return web;
}

// "<scheme>://<host>[:<port>]/" of an http or https URL; "" otherwise.
std::string WebOriginUrlOf(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return std::string();
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  std::string origin;
  if (scheme &&
      (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0) &&
      host && *host) {
    gchar* text = g_uri_join(G_URI_FLAGS_NONE, scheme, nullptr, host, g_uri_get_port(uri), "/",
                             nullptr, nullptr);
    origin = text ? text : "";
    g_free(text);
  }
  g_uri_unref(uri);
  return origin;
}

}  // namespace

std::optional<std::string> RequesterUrl(const std::string& url, const char* origin,
                                        const char* fetch_site, const std::string& page_url) {
  const bool file_page = StartsWithFileScheme(page_url);
  if (origin) {
    const std::string o = origin;
    if (o == "file://") return file_page ? std::optional<std::string>(page_url) : std::nullopt;
    if (IsWebOrigin(o)) return o + "/";
    // "null" from a sandboxed or data: document ends here.
    return std::nullopt;
  }
  const std::string site = fetch_site ? fetch_site : "";
  if (site == "same-origin") {
    const std::string own = WebOriginUrlOf(url);
    return own.empty() ? std::nullopt : std::optional<std::string>(own);
  }
  return std::nullopt;
}

}  // namespace cef_engine
