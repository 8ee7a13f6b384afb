#ifndef PLATFORM_TEXT_FILE_H_
#define PLATFORM_TEXT_FILE_H_

#include <cstdint>
#include <string>

namespace platform {

// Reads the whole file at `path` (UTF-8) the way a text-mode read does on the
// system the callers were written for: every carriage-return line-feed pair
// becomes one line feed; a lone carriage return stays. `file_size`, when
// given, receives the size of the file on disk. Returns false, with `text`
// cleared, when the file cannot be opened or is not a regular file.
bool ReadTextFile(const std::string& path, std::string* text, uint64_t* file_size = nullptr);

// Replaces each CRLF pair in `text` with LF, in place.
void CollapseCrLf(std::string* text);

}  // namespace platform

#endif  // PLATFORM_TEXT_FILE_H_
