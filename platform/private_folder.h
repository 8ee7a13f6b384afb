#ifndef PLATFORM_PRIVATE_FOLDER_H_
#define PLATFORM_PRIVATE_FOLDER_H_

#include <sys/types.h>

#include <string>

namespace platform {

// Whether EnsurePrivateFolder makes the missing folders above the folder.
enum class MissingParents { kFail, kMake };

// A private folder is a real folder (not a symbolic link) owned by this user
// with no access for group or others. Makes `path` one: creates it with mode
// 0700 when missing (and its missing parents, with mode 0700, when asked
// to). An existing folder is used only when it is a real folder of this
// user's that nobody else could write into; what group or others could
// still read or enter is then taken away. One that others could write into
// is refused and left as it is: what they may have put there stays theirs.
// False when the path is not a private folder afterwards.
bool EnsurePrivateFolder(const std::string& path, MissingParents parents = MissingParents::kFail);

// True when `path` is a real folder (not a link) owned by `uid` with no
// access for group or others.
bool IsPrivateFolder(const std::string& path, uid_t uid);

}  // namespace platform

#endif  // PLATFORM_PRIVATE_FOLDER_H_
