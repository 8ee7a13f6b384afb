#ifndef PLATFORM_RUNTIME_FOLDER_H_
#define PLATFORM_RUNTIME_FOLDER_H_

#include <stddef.h>

#include <string>

namespace platform {

// The user's private runtime folder, the one every process of the program
// (main program, update library, crash-report server, updater) agrees on:
// $XDG_RUNTIME_DIR when it is an absolute path to a folder owned by this user
// and closed to others; otherwise "<user data folder>/zumova-runtime",
// created with any missing parents (mode 0700) and used only when it is a
// real folder (not a link) of this user closed to others. Never a folder in
// the shared temporary folder, where another user could make it first. ""
// when no such folder can be had.
std::string UserRuntimeFolder();

// The longest path a Unix-domain socket address holds.
constexpr size_t kMaxSocketPathLength = 107;

// Where a local socket (or a socket below sub-folders) whose name relative to
// its folder is `name_length` characters long goes: the runtime folder when
// the whole path fits a socket address; otherwise a short private folder of
// this user (made once, with a random name, in the temporary folder or /tmp,
// and recorded in the runtime folder so that every process finds the same
// one). "" when the name does not fit even there, or when no private folder
// can be had; in that case the process is told once, on standard error, that
// updates and crash reports will not work.
std::string SocketFolder(size_t name_length);

}  // namespace platform

#endif  // PLATFORM_RUNTIME_FOLDER_H_
