#ifndef UPDATER_PROCESS_KILL_H_
#define UPDATER_PROCESS_KILL_H_

#include <string>

namespace helper {

// Ends every process of this user whose program file is exactly `path` (after
// resolving links in `path`), also one still running a program file that was
// replaced or removed since it started; a program whose path merely begins
// the same way is left alone, and so are other users' processes. 0 when the last termination
// attempt succeeded; -1 when no process matched, the last attempt failed or the process list cannot
// be read.
int TerminateProcessesByPath(const std::string& path);

}  // namespace helper

#endif  // UPDATER_PROCESS_KILL_H_
