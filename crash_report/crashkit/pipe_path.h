#ifndef CRASH_REPORT_CRASHKIT_PIPE_PATH_H_
#define CRASH_REPORT_CRASHKIT_PIPE_PATH_H_

#include <string>

namespace crashkit {

// A crash pipe is named the Windows way ("\\.\pipe\Folder\Name"). Here it is
// a Unix-domain socket in a folder that only this user can reach: the pipe
// name without its "\\.\pipe\" prefix, "\" turned into "/", below the user's
// private socket folder (platform::SocketFolder: the runtime folder, or a
// short private folder when the path would not fit a socket address there).
// Sub-folders of the name are made with mode 0700 when `create_folders` and
// must be real folders of this user closed to others.
// Returns "" when no such folder can be had or the name is too long for a
// socket address.
std::string SocketPathForPipe(const std::string& pipe_name, bool create_folders);

}  // namespace crashkit

#endif  // CRASH_REPORT_CRASHKIT_PIPE_PATH_H_
