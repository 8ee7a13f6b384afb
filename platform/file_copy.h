#ifndef PLATFORM_FILE_COPY_H_
#define PLATFORM_FILE_COPY_H_

#include <string>

namespace platform {

// Copies the regular file `from` to the new file `to` with the source's
// permission bits; never overwrites (an existing target gives 80). Returns 0
// or a Windows error number. A failed copy leaves no partial target behind.
int CopyFileNoOverwrite(const std::string& from, const std::string& to);

}  // namespace platform

#endif  // PLATFORM_FILE_COPY_H_
