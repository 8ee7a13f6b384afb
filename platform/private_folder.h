#ifndef PLATFORM_PRIVATE_FOLDER_H_
#define PLATFORM_PRIVATE_FOLDER_H_

#include <sys/types.h>

#include <string>

namespace platform {

// Makes sure `path` is a folder only this user can enter: creates it with
// mode 0700 when missing; an existing one must be a real folder (not a
// symbolic link) owned by this user, and loses any group or other access.
// False, with nothing changed, when the path cannot be made private.
bool EnsurePrivateFolder(const std::string& path);

// True when `path` is a real folder (not a link) owned by `uid` with no
// access for group or others.
bool IsPrivateFolder(const std::string& path, uid_t uid);

}  // namespace platform

#endif  // PLATFORM_PRIVATE_FOLDER_H_
