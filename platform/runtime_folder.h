#ifndef PLATFORM_RUNTIME_FOLDER_H_
#define PLATFORM_RUNTIME_FOLDER_H_

#include <string>
#include <string_view>

namespace platform {

// The user's private runtime folder, the one every process of the program
// (main program, update library, crash-report server, updater) agrees on:
// $XDG_RUNTIME_DIR when it is an absolute path to a folder owned by this user
// and closed to others; otherwise "<user data folder>/zumova-runtime", made
// a private folder with any missing parents (EnsurePrivateFolder). Never a
// folder in the shared temporary folder, where another user could make it
// first. "" when no such folder can be had.
std::string UserRuntimeFolder();

// UserRuntimeFolder(), for a caller that keeps its local sockets there (of
// any folder length: see LocalSocketAddress). When there is none, the first
// such call of the process writes one debug line, in the caller's words:
// `speaker` + ": " + why there is none + ": " + `consequence`.
std::string LocalSocketFolder(std::string_view speaker, std::string_view consequence);

}  // namespace platform

#endif  // PLATFORM_RUNTIME_FOLDER_H_
