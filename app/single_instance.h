#ifndef APP_SINGLE_INSTANCE_H_
#define APP_SINGLE_INSTANCE_H_

#include <sys/types.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/instance_lock.h"
#include "platform/process_list.h"
#include "platform/x11_windows.h"

// The name of the lock only one browser process of the program holds.
extern const char kSingleInstanceLockName[];

// The lock that keeps one instance per data folder, whatever the
// environment of each start: "<GetCacheDir>/<kSingleInstanceLockName>.lock".
// The folder is made private when missing; EnsureSingleInstance refuses to
// go on when it is not private.
std::string DataFolderLockPath();

// Returns only when this process may go on as the program's one browser
// process on its data folder and on its runtime folder (where the update
// and crash-report sockets of an instance live); otherwise ends the process:
// - with exit code 0 after bringing the running instance's window to the
//   front, looked for on the X display that instance recorded;
// - with exit code 0 and a line on standard error when that window cannot
//   be looked for from here (the display cannot be opened, the instance
//   shows no X windows or does not say where): it is left alone;
// - with a line on standard error and exit code 1 when a lock cannot be
//   taken at all, or its holder does not let go after being ended.
// A holder whose display was searched and shows no window of it is still
// starting or hangs: it is ended and this process takes its place.
void EnsureSingleInstance();

// Restores a top-level window of the X display `display` and makes it the
// active one; nothing when it is not a window.
void BringWindowToForeground(platform::X11WindowId window, const std::string& display);

// Ends the instance `holder` names, as read from its lock (this user's
// process, still running the program it recorded, whose file name equals
// this program's, letters compared ignoring case) and what it started;
// never a program of the same name that holds another lock.
void KillOtherInstances(const platform::LockHolder& holder);

// Which of `processes` make up the instance holding the lock: the `holder`
// (when it is still the recorded process, runs a program of the file name
// `own_name`, belongs to `user` and is not `self`) and the processes below it
// of the same user that run its program or the crash-report server. Empty
// without a holder.
std::set<pid_t> InstanceProcesses(const std::vector<platform::ProcessEntry>& processes,
                                  const std::optional<platform::LockHolder>& holder,
                                  const std::string& own_name, pid_t self, uid_t user);

// The running program's full path and the part after its last "/".
void SplitExePath(std::string* full_path, std::string* file_name);

#endif  // APP_SINGLE_INSTANCE_H_
