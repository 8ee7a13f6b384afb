#ifndef COMMON_BROWSER_UPDATE_TEXTS_H_
#define COMMON_BROWSER_UPDATE_TEXTS_H_

#include <cstdint>
#include <string>

// Readers of the texts the update road brings in: the configured version
// and the updater's download result.

struct VersionParts {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
};

// major.minor.build of `version`, each the decimal value at the start of its
// part as the C library's atoi reads it, in unsigned 32-bit arithmetic; a
// fourth part is ignored. False when the text has fewer than two points.
bool ParseVersion(const std::string& version, VersionParts* parts);

// The "success" of a download result: its integer member, else 0.
int ResultSuccess(const std::string& text);

#endif  // COMMON_BROWSER_UPDATE_TEXTS_H_
