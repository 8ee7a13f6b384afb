/*
 * Lowers the open-file limit just above the highest descriptor in use and dups fd until dup fails,
 * keeping each copy; Release closes the copies and restores the saved limit.
 */
#include "testing/support/descriptor_exhaustion.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace testing_support {

DescriptorExhaustion::DescriptorExhaustion(int fd) {
  if (::getrlimit(RLIMIT_NOFILE, &saved_) != 0) return;
  int highest = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    highest = std::max(highest, std::stoi(entry.path().filename().string()));
  }
  rlimit low = saved_;
  // With descriptors up to 9 open, the limit becomes 25, so the copies fill every free number up
  // to 24.
  low.rlim_cur = static_cast<rlim_t>(highest) + 16;
  if (::setrlimit(RLIMIT_NOFILE, &low) != 0) return;
  lowered_ = true;
  for (int copy; (copy = ::dup(fd)) >= 0;) filler_.push_back(copy);
  exhausted_ = errno == EMFILE;
}

bool DescriptorExhaustion::Release() {
  for (int copy : filler_) ::close(copy);
  filler_.clear();
  const bool restored = !lowered_ || ::setrlimit(RLIMIT_NOFILE, &saved_) == 0;
  lowered_ = false;
  return restored;
}

}  // namespace testing_support
