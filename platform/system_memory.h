#ifndef PLATFORM_SYSTEM_MEMORY_H_
#define PLATFORM_SYSTEM_MEMORY_H_

#include <cstdint>

namespace platform {

// Total physical memory in bytes (sysinfo); 0 when unknown.
uint64_t TotalPhysicalMemoryBytes();

}  // namespace platform

#endif  // PLATFORM_SYSTEM_MEMORY_H_
