#ifndef APP_SINGLE_INSTANCE_H_
#define APP_SINGLE_INSTANCE_H_

#include <string>

#include "platform/x11_windows.h"

// The name of the lock only one browser process of the program holds.
extern const char kSingleInstanceLockName[];

// Returns only when this process may go on as the program's one browser
// process; otherwise ends the process: with exit code 0 after bringing the
// running instance's window to the front, or with a line on standard error
// and exit code 1 when the lock cannot be taken at all.
void EnsureSingleInstance();

// Restores a top-level window and makes it the active one; nothing when it
// is not a window.
void BringWindowToForeground(platform::X11WindowId window);

// Ends every other process of this user that runs an executable of the same
// file name (letters compared ignoring case), wherever it lies.
void KillOtherInstances();

// The running program's full path and the part after its last "/".
void SplitExePath(std::string* full_path, std::string* file_name);

#endif  // APP_SINGLE_INSTANCE_H_
