#ifndef SUBPROCESS_OPEN_EXTERNAL_H_
#define SUBPROCESS_OPEN_EXTERNAL_H_

#include <string>

// Whether `url` may be handed to the desktop: an absolute http or https URL
// with a host, or a mailto URL. Local files, programs and every other scheme
// stay closed to pages.
bool IsOpenableExternalUrl(const std::string& url);

// Opens `url` with the desktop's handler for its scheme ("xdg-open", found on
// PATH and started from an argument vector, never through a shell). A URL
// that IsOpenableExternalUrl refuses is not opened and gets a debug line.
// The opener's own result is not looked at. True when it was started.
bool OpenExternalUrl(const std::string& url);

#endif  // SUBPROCESS_OPEN_EXTERNAL_H_
