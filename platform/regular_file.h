#ifndef PLATFORM_REGULAR_FILE_H_
#define PLATFORM_REGULAR_FILE_H_

#include <sys/types.h>

#include <string>

namespace platform {

// open(2) for the program's own files in folders others may reach: the last
// component is never followed when it is a symbolic link (ELOOP), and the
// file must be a regular file (anything else: ENXIO from the kernel or
// EINVAL after the check). A FIFO or device in its place never blocks the
// open. `flags` are open(2)'s (O_CLOEXEC is added); the fd answered is
// blocking unless `flags` asked for O_NONBLOCK. -1 with errno on failure.
int OpenRegularFile(const std::string& path, int flags, mode_t mode = 0600);

}  // namespace platform

#endif  // PLATFORM_REGULAR_FILE_H_
