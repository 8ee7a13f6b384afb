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

// Whether `url` is the outside courseware container: an http or https URL
// whose host is `container_host` (case-insensitive) and whose path starts
// with "/dcw/app/container". A plain substring test would let any frame
// name the marker in its query and receive the classroom's signals.
bool IsCoursewareContainerUrl(const std::string& url, const std::string& container_host);

// Whether a frame showing `url`, held by frames showing `ancestor_urls` (its
// parent first), is a page of the courseware container nested inside it: an
// ancestor is the container (as IsCoursewareContainerUrl says) and `url` has
// that ancestor's origin (scheme, host, port). A frame of any other origin
// inside the container, or on the container's host under another port, is
// not.
bool IsInsideCoursewareContainer(const std::string& url,
                                 const std::vector<std::string>& ancestor_urls,
                                 const std::string& container_host);

#endif  // COMMON_UTIL_FRAME_TRUST_H_
