#ifndef TESTING_SUPPORT_DESCRIPTOR_EXHAUSTION_H_
#define TESTING_SUPPORT_DESCRIPTOR_EXHAUSTION_H_

#include <sys/resource.h>

#include <vector>

namespace testing_support {

// Uses up every descriptor this process may open, so that the next open or
// accept fails with EMFILE: the limit is lowered just above the descriptors
// in use and the rest filled with copies of `fd`. Release (or the end of
// this object) closes the copies and puts the limit back.
class DescriptorExhaustion {
 public:
  explicit DescriptorExhaustion(int fd);
  ~DescriptorExhaustion() { Release(); }
  DescriptorExhaustion(const DescriptorExhaustion&) = delete;
  DescriptorExhaustion& operator=(const DescriptorExhaustion&) = delete;

  // The limit was lowered, and the last copy failed with EMFILE, as meant.
  bool lowered() const { return lowered_; }
  bool exhausted() const { return exhausted_; }
  // True when the limit is back as it was.
  bool Release();

 private:
  rlimit saved_{};
  bool lowered_ = false;
  bool exhausted_ = false;
  std::vector<int> filler_;
};

}  // namespace testing_support

#endif  // TESTING_SUPPORT_DESCRIPTOR_EXHAUSTION_H_
