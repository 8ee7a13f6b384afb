#ifndef TESTING_SUPPORT_SECOND_USER_H_
#define TESTING_SUPPORT_SECOND_USER_H_

#include <sys/types.h>

#include <optional>
#include <string>

#include "testing/support/temp_folder.h"

namespace testing_support {

// The user (and group) a test acts as when it needs a second one; only the
// superuser can become it.
inline constexpr uid_t kSecondUserId = 65534;
inline constexpr gid_t kSecondGroupId = 65534;

// Whether the second user may pass through `folder` and every folder above
// it. Asked of the system by a child that becomes that user, so whatever
// decides (modes, groups, access lists) is what answers. False unless this
// process is the superuser.
bool SecondUserCanReach(const std::string& folder);

// A fresh folder (0755, removed with its contents at the end of the scope)
// that the second user can reach: in the temporary folder when that user can
// pass through it, else in /tmp. A private TMPDIR is closed to every other
// user, and a test of a second user there fails for the wrong reason. When
// neither place is open to it, ok() is false and why_not() says so: the test
// skips with it.
class SecondUserFolder {
 public:
  SecondUserFolder();
  SecondUserFolder(const SecondUserFolder&) = delete;
  SecondUserFolder& operator=(const SecondUserFolder&) = delete;

  bool ok() const { return folder_.has_value(); }
  const std::string& why_not() const { return why_not_; }
  // Only when ok().
  const std::string& path() const { return folder_->path(); }
  std::string operator/(const std::string& name) const { return *folder_ / name; }

 private:
  std::optional<TempFolder> folder_;
  std::string why_not_;
};

}  // namespace testing_support

#endif  // TESTING_SUPPORT_SECOND_USER_H_
