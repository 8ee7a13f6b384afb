#ifndef TESTING_SUPPORT_FULL_DISK_H_
#define TESTING_SUPPORT_FULL_DISK_H_

#include <signal.h>
#include <sys/resource.h>

namespace testing_support {

// For the rest of this process (a test's forked child): as on a full disk,
// no file may grow past `bytes`; a write beyond fails (EFBIG) rather than
// ending the process.
inline bool ActAsOnAFullDisk(rlim_t bytes) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  rlimit limit{};
  if (::sigaction(SIGXFSZ, &ignore, nullptr) != 0 || ::getrlimit(RLIMIT_FSIZE, &limit) != 0)
    return false;
  limit.rlim_cur = bytes;
  return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

}  // namespace testing_support

#endif  // TESTING_SUPPORT_FULL_DISK_H_
