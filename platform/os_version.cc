/*
 * Reads the kernel version and the machine's word size from uname. GetKernelVersion hands the
 * release string to ParseReleaseText, which turns it into up to three numbers.
 */
#include "platform/os_version.h"

#include <sys/utsname.h>

#include <cctype>

namespace platform {

OsVersion ParseReleaseText(const std::string& release) {
  int parts[3] = {0, 0, 0};
  size_t pos = 0;
  // A part after the first must follow a '.', and parsing stops at the first part without digits,
  // leaving the rest 0: "6.1-rc2" gives 6.1.0.
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (pos >= release.size() || release[pos] != '.') break;
      ++pos;
    }
    int value = 0;
    size_t start = pos;
    while (pos < release.size() && std::isdigit(static_cast<unsigned char>(release[pos])) &&
           pos - start < 9) {
      value = value * 10 + (release[pos] - '0');
      ++pos;
    }
    if (pos == start) break;
    parts[i] = value;
  }
  return OsVersion{parts[0], parts[1], parts[2]};
}

std::optional<OsVersion> GetKernelVersion() {
  struct utsname u {};
  if (::uname(&u) != 0) return std::nullopt;
  return ParseReleaseText(u.release);
}

bool OsIs64Bit() {
  struct utsname u {};
  if (::uname(&u) != 0) return false;
  const std::string machine = u.machine;
  return machine.find("64") != std::string::npos || machine == "s390x";
}

}  // namespace platform
