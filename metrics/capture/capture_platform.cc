/*
 * Pure helpers for the capture providers: version numbers to a generation name, and two
 * processor-time readings to a whole busy percent.
 */
#include "metrics/capture/capture_platform.h"

namespace qoecap {

std::string windowsGenerationName(int major, int minor) {
  const int packed = ((major & 0xFF) << 8) | (minor & 0xFF);
  if (packed <= 0x500) return "XP_before";
  switch (packed) {
    case 0x501:
    case 0x502:
      return "XP";
    case 0x600:
      return "Vista";
    case 0x601:
      return "Win7";
    case 0x602:
      return "Win8";
    case 0x603:
      return "Win8.1";
    case 0xA00:
      return "Win10";
    default:
      return std::string();
  }
}

int64_t busyPercent(const CpuTimes& before, const CpuTimes& after) {
  const int64_t idle = after.idle - before.idle;
  const int64_t kernel = after.kernel - before.kernel;
  const int64_t user = after.user - before.user;
  const int64_t total = kernel + user;
  if (total == 0) return 0;
  // Integer division truncates: idle 300, kernel 500, user 200 gives 400 * 100 / 700 = 57; idle
  // above kernel plus user gives a negative result.
  return (total - idle) * 100 / total;
}

}  // namespace qoecap
