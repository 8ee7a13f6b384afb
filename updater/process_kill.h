#ifndef UPDATER_PROCESS_KILL_H_
#define UPDATER_PROCESS_KILL_H_

#include <string>

namespace helper {

// Ends every process of this user whose program file is exactly `path` (after
// resolving links in `path`); a program whose path merely begins the same
// way is left alone. 0 when the last termination attempt succeeded; -1 when
// no process matched, the last attempt failed or the process list cannot be
// read.
int TerminateProcessesByPath(const std::string& path);

}  // namespace helper

#endif  // UPDATER_PROCESS_KILL_H_
