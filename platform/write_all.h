#ifndef PLATFORM_WRITE_ALL_H_
#define PLATFORM_WRITE_ALL_H_

#include <cstddef>

namespace platform {

// Writes all `size` bytes to `fd`, again after a short write or an
// interruption; false on an error. Only write(2): safe in a signal handler.
bool WriteAll(int fd, const void* data, size_t size);

}  // namespace platform

#endif  // PLATFORM_WRITE_ALL_H_
