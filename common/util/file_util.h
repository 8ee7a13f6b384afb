#ifndef COMMON_UTIL_FILE_UTIL_H_
#define COMMON_UTIL_FILE_UTIL_H_

#include <cstdint>
#include <memory>
#include <string>

// File helpers. Paths are UTF-8 with "/" separators. Error numbers are the
// Windows numbers of platform/win_error.h (183 = already exists, ...).

// The whole file in text mode (each CRLF becomes LF), cut at its first zero
// byte; "" when the file cannot be opened (so also for an empty file).
std::string ReadFileToString(const std::string& path);

// Reads the file in text mode into a new zero-filled buffer as large as the
// file and returns the file's size in bytes (not the bytes read); -1 when
// it cannot be opened. `buffer` may be null.
int64_t ReadFileBytes(const std::string& path, std::unique_ptr<char[]>* buffer = nullptr);

// Whether a file or folder exists at `path`.
bool PathExists(const std::string& path);

// Copies the folder tree `source` into the new folder `target` (its parent
// must exist). Entries whose names begin with "." are skipped, files are never
// overwritten, and the copy stops at the first error, leaving what was copied.
// Returns 0, or the error number: an existing target gives 183 and copies
// nothing. A missing source gives 0 (the new target stays empty); a source
// that exists but cannot be listed gives its error. Symbolic links to folders
// and special files (pipes, devices, sockets) are not copied.
int CopyDirectory(const std::string& source, const std::string& target);

#endif  // COMMON_UTIL_FILE_UTIL_H_
