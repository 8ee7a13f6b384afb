#ifndef PLATFORM_OS_VERSION_H_
#define PLATFORM_OS_VERSION_H_

#include <optional>
#include <string>

namespace platform {

struct OsVersion {
  int major = 0;
  int minor = 0;
  int build = 0;
};

// The kernel's version from uname(): the leading "major.minor.build" of its
// release text (missing parts 0). Empty when uname fails.
std::optional<OsVersion> GetKernelVersion();

// Reads the leading numbers of a release text such as "6.1.0-18-amd64".
OsVersion ParseReleaseText(const std::string& release);

// Whether the system is a 64-bit one: the machine name uname() gives holds
// "64" ("x86_64", "aarch64", "ppc64le") or is "s390x". False when uname
// fails.
bool OsIs64Bit();

}  // namespace platform

#endif  // PLATFORM_OS_VERSION_H_
