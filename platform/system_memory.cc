#include "platform/system_memory.h"

#include <sys/sysinfo.h>

namespace platform {

uint64_t TotalPhysicalMemoryBytes() {
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) return 0;
  uint64_t unit = info.mem_unit ? info.mem_unit : 1;
  return static_cast<uint64_t>(info.totalram) * unit;
}

}  // namespace platform
