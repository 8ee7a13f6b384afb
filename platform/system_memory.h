#ifndef PLATFORM_SYSTEM_MEMORY_H_
#define PLATFORM_SYSTEM_MEMORY_H_

#include <cstdint>
#include <optional>

namespace platform {

// Total physical memory in bytes (sysinfo); 0 when unknown.
uint64_t TotalPhysicalMemoryBytes();

// Physical memory in bytes that programs could still have without the
// machine swapping (the kernel's "MemAvailable" in /proc/meminfo); empty
// when unknown.
std::optional<uint64_t> AvailablePhysicalMemoryBytes();

}  // namespace platform

#endif  // PLATFORM_SYSTEM_MEMORY_H_
