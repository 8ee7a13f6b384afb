#ifndef SUBPROCESS_FRAME_TRUST_H_
#define SUBPROCESS_FRAME_TRUST_H_

#include <string>

// Whether a frame showing `url` belongs to the school's application and may
// reach the client's own functions (cookies, programs, updates, the media
// library). Trusted are: file URLs of files inside the render folder; URLs
// with the origin (scheme, host, port) of the start URL or of "webviewSrc";
// http and https URLs whose host is "cookieDomain" or ends with it on a dot
// boundary. Reads the local configuration at each call.
bool IsTrustedFrameUrl(const std::string& url);

#endif  // SUBPROCESS_FRAME_TRUST_H_
