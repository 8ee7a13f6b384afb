/*
 * Reads the resident page count, the second field of /proc/self/statm, and multiplies it by the
 * page size: 2500 pages of 4096 bytes give 10240000. A missing field makes the result empty.
 */
#include "platform/process_memory.h"

#include <unistd.h>

#include <sstream>
#include <string>

#include "platform/text_file.h"

namespace platform {

std::optional<uint64_t> ProcessResidentBytes() {
  std::string text;
  if (!ReadTextFile("/proc/self/statm", &text)) return std::nullopt;
  // In pages: total size, resident, ...
  std::istringstream fields(text);
  uint64_t size = 0, resident = 0;
  if (!(fields >> size >> resident)) return std::nullopt;
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0) return std::nullopt;
  return resident * static_cast<uint64_t>(page);
}

}  // namespace platform
