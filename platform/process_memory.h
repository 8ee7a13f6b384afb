#ifndef PLATFORM_PROCESS_MEMORY_H_
#define PLATFORM_PROCESS_MEMORY_H_

#include <cstdint>
#include <optional>

namespace platform {

// The physical memory this process holds now, in bytes (its resident set,
// /proc/self/statm); empty when unknown.
std::optional<uint64_t> ProcessResidentBytes();

}  // namespace platform

#endif  // PLATFORM_PROCESS_MEMORY_H_
