#ifndef TESTING_SUPPORT_SMALL_DISK_H_
#define TESTING_SUPPORT_SMALL_DISK_H_

#include <cstddef>
#include <functional>
#include <string>

namespace testing_support {

struct SmallDiskRun {
  // False: no such disk can be had here; `text` says why (a test skips).
  bool mounted = false;
  // What the body answered, or how its process ended when it did not.
  std::string text;
};

// Runs `body` in a child process that sees a tmpfs of `bytes` at
// `mount_point` (a folder made if missing), mounted in a mount namespace of
// the child's own: nobody else sees it, and it goes with the child. Needs
// the right to mount. The body's checks cannot fail the test from the
// child: it answers a text that the test compares.
SmallDiskRun RunOnASmallDisk(const std::string& mount_point, size_t bytes,
                             const std::function<std::string()>& body);

// Fills the disk of `file`'s folder with a new file of that name until a
// write meets ENOSPC; false when it never does or the file cannot be made.
bool FillTheDisk(const std::string& file);

}  // namespace testing_support

#endif  // TESTING_SUPPORT_SMALL_DISK_H_
