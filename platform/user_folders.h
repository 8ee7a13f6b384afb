#ifndef PLATFORM_USER_FOLDERS_H_
#define PLATFORM_USER_FOLDERS_H_

#include <string>

namespace platform {

// The user's data folder: $XDG_DATA_HOME when it holds an absolute path,
// otherwise $HOME/.local/share (the password database's home when HOME is
// unset). Read afresh at each call so a changed environment is seen.
std::string UserDataFolder();

// The temporary folder: $TMPDIR when set and not empty, otherwise /tmp.
std::string TempFolder();

}  // namespace platform

#endif  // PLATFORM_USER_FOLDERS_H_
