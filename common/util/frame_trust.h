#ifndef COMMON_UTIL_FRAME_TRUST_H_
#define COMMON_UTIL_FRAME_TRUST_H_

#include <string>
#include <vector>

// Whether a frame showing `url` belongs to the school's application and may
// reach the client's own functions (cookies, programs, updates, the media
// library). Trusted are: file URLs of files inside the render folder; URLs
// with the origin (scheme, host, port) of the start URL or of "webviewSrc";
// http and https URLs whose host is "cookieDomain" or ends with it on a dot
// boundary. Reads the local configuration at each call.
bool IsTrustedFrameUrl(const std::string& url);

// Whether `url` is a file: URL of a file inside the render folder (paths
// resolved, so a link inside the folder that leads out of it does not count;
// the query and fragment are not part of the name). The program's pages are
// these files, and no page of the client loads or reads any other file.
bool IsFileInRenderFolder(const std::string& url);

// A frame's document as the rules below see it: its URL, and whether the
// engine gave it an opaque origin (a sandboxed document without
// allow-same-origin, a data: URL).
struct FrameDocument {
  std::string url;
  bool opaque_origin = false;
};

// Whether `document` is one of the school's: its URL is trusted (as
// IsTrustedFrameUrl says) and its origin is not opaque. A school sandboxes
// what it does not vouch for, so a sandboxed document is not its own,
// whatever its URL.
bool IsSchoolDocument(const FrameDocument& document);

// Whether `url` is the outside courseware container: its origin is exactly
// `container_origin` and its path starts with "/dcw/app/container".
// `container_origin` is "host", "host:port" or "scheme://host[:port]"; the
// scheme is https when not named, and the port the scheme's own. A plain
// substring test would let any frame name the marker in its query.
bool IsCoursewareContainerUrl(const std::string& url, const std::string& container_origin);

// What a frame is to the courseware bridge. `chain` holds the frame's
// document first, then those of the frames that hold it, up to its browser's
// main frame (last).
enum class CoursewareRole {
  kNone,
  // The container inside one of the school's pages: every frame above it is
  // one of the school's documents. The container as a browser's main frame
  // (a popup), or under any other frame, counts for nothing.
  kContainer,
  // A page of the container's origin held by such a container, at any depth.
  kInsideContainer,
};
CoursewareRole CoursewareRoleOf(const std::vector<FrameDocument>& chain,
                                const std::string& container_origin);

#endif  // COMMON_UTIL_FRAME_TRUST_H_
