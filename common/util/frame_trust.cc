#include "common/util/frame_trust.h"

#include <glib.h>
#include <limits.h>
#include <stdlib.h>

#include <optional>

#include "common/util/app_paths.h"
#include "common/util/config.h"

namespace {

struct Origin {
  std::string scheme;  // lower case
  std::string host;  // lower case
  int port = -1;  // the scheme's default when the URL names none

  bool operator==(const Origin& o) const {
    return scheme == o.scheme && host == o.host && port == o.port;
  }
};

std::string Lower(const char* text) {
  if (!text) return std::string();
  gchar* lower = g_ascii_strdown(text, -1);
  std::string out = lower;
  g_free(lower);
  return out;
}

std::optional<Origin> ParseOrigin(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return std::nullopt;
  Origin origin{Lower(g_uri_get_scheme(uri)), Lower(g_uri_get_host(uri)), g_uri_get_port(uri)};
  g_uri_unref(uri);
  if (origin.port < 0) {
    if (origin.scheme == "http" || origin.scheme == "ws") origin.port = 80;
    if (origin.scheme == "https" || origin.scheme == "wss") origin.port = 443;
  }
  return origin;
}

// The real path of `path`, or "" when it does not resolve.
std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool IsWebOrigin(const Origin& origin) {
  return (origin.scheme == "http" || origin.scheme == "https") && !origin.host.empty();
}

bool SameWebOrigin(const Origin& origin, const std::string& other_url) {
  if (other_url.empty()) return false;
  std::optional<Origin> other = ParseOrigin(other_url);
  return other && IsWebOrigin(*other) && *other == origin;
}

bool UnderCookieDomain(const std::string& host, std::string domain) {
  domain = Lower(domain.c_str());
  while (!domain.empty() && domain.front() == '.') domain.erase(0, 1);
  if (domain.empty()) return false;
  if (host == domain) return true;
  return host.size() > domain.size() + 1 &&
         host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
         host[host.size() - domain.size() - 1] == '.';
}

// The container's origin from its setting: "host", "host:port" or
// "scheme://host[:port]", https when no scheme is named.
std::optional<Origin> ContainerOrigin(const std::string& setting) {
  if (setting.empty()) return std::nullopt;
  const bool has_scheme = setting.find("://") != std::string::npos;
  std::optional<Origin> origin = ParseOrigin(has_scheme ? setting : "https://" + setting);
  if (!origin || !IsWebOrigin(*origin)) return std::nullopt;
  return origin;
}

}  // namespace

bool IsFileInRenderFolder(const std::string& url) {
  // The query and the fragment are not part of the file's name: a reload of
  // a hash-routed page ("index.html#/class") shows the same file. Both start
  // at their first raw "?" or "#"; the escaped forms belong to the name.
  const std::string file_url = url.substr(0, url.find_first_of("?#"));
  gchar* path = g_filename_from_uri(file_url.c_str(), nullptr, nullptr);
  if (!path) return false;
  const std::string file = RealPath(path);
  g_free(path);
  const std::string folder = RealPath(GetRenderDir());
  if (file.empty() || folder.empty()) return false;
  return file.size() > folder.size() && file.compare(0, folder.size(), folder) == 0 &&
         (folder.back() == '/' || file[folder.size()] == '/');
}

bool IsTrustedFrameUrl(const std::string& url) {
  std::optional<Origin> origin = ParseOrigin(url);
  if (!origin) return false;
  if (origin->scheme == "file") return IsFileInRenderFolder(url);
  if (!IsWebOrigin(*origin)) return false;
  return SameWebOrigin(*origin, GetStartUrl()) || SameWebOrigin(*origin, Config::GetWebviewSrc()) ||
         UnderCookieDomain(origin->host, Config::GetCookieDomain());
}

bool IsSchoolDocument(const FrameDocument& document) {
  return !document.opaque_origin && IsTrustedFrameUrl(document.url);
}

bool IsCoursewareContainerUrl(const std::string& url, const std::string& container_origin) {
  const std::optional<Origin> container = ContainerOrigin(container_origin);
  if (!container || !SameWebOrigin(*container, url)) return false;
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  const bool match = g_str_has_prefix(g_uri_get_path(uri), "/dcw/app/container");
  g_uri_unref(uri);
  return match;
}

CoursewareRole CoursewareRoleOf(const std::vector<FrameDocument>& chain,
                                const std::string& container_origin) {
  const std::optional<Origin> container = ContainerOrigin(container_origin);
  if (!container || chain.size() < 2 || chain.front().opaque_origin) return CoursewareRole::kNone;
  // Whether the container at `at` counts: it is not the main frame and every
  // frame above it is one of the school's.
  auto counts = [&](size_t at) {
    if (chain[at].opaque_origin || !IsCoursewareContainerUrl(chain[at].url, container_origin))
      return false;
    for (size_t above = at + 1; above < chain.size(); ++above) {
      if (!IsSchoolDocument(chain[above])) return false;
    }
    return at + 1 < chain.size();
  };
  if (counts(0)) return CoursewareRole::kContainer;
  if (!SameWebOrigin(*container, chain.front().url)) return CoursewareRole::kNone;
  for (size_t at = 1; at + 1 < chain.size(); ++at) {
    if (counts(at)) return CoursewareRole::kInsideContainer;
  }
  return CoursewareRole::kNone;
}
