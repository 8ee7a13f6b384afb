#ifndef UPDATER_PRIVATE_FOLDER_H_
#define UPDATER_PRIVATE_FOLDER_H_

#include <string>

namespace helper {

// Makes sure `path` is a folder only this user can enter: creates it with
// mode 0700 when missing; an existing one must be a real folder (not a
// symbolic link) owned by this user, and loses any group or other access.
// False, with nothing changed, when the path cannot be made private.
bool EnsurePrivateFolder(const std::string& path);

}  // namespace helper

#endif  // UPDATER_PRIVATE_FOLDER_H_
