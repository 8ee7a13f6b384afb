#ifndef CRASH_REPORT_CRASHKIT_PIPE_PATH_H_
#define CRASH_REPORT_CRASHKIT_PIPE_PATH_H_

#include <string>

#include "platform/local_socket.h"

namespace crashkit {

// A crash pipe is named the Windows way ("\\.\pipe\Folder\Name"). Here it is
// a Unix-domain socket in the user's private runtime folder
// (platform::LocalSocketFolder), which no other user can enter, reachable
// whatever the folder's length. Invalid (EINVAL) for an empty name or when
// the user has no such folder.
platform::LocalSocketAddress PipeSocketAddress(const std::string& pipe_name);

// The socket's name in that folder: "pipe_" + a hash of the pipe name
// without its "\\.\pipe\" prefix (platform::HashedSocketName), one short
// length for a pipe name of any length. "" for an empty name.
std::string PipeSocketName(const std::string& pipe_name);

}  // namespace crashkit

#endif  // CRASH_REPORT_CRASHKIT_PIPE_PATH_H_
