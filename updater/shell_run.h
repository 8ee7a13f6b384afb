#ifndef UPDATER_SHELL_RUN_H_
#define UPDATER_SHELL_RUN_H_

#include <sys/types.h>

#include <string>

namespace helper {

// Starts the program `file` with `parameters` as its one argument (no shell
// sees either), in a session of its own, with this process's environment
// and current folder and none of its open files besides the standard three.
// The program is not waited for. True when it was started; its process id
// goes to `*pid` when given.
bool ShellRun(const std::string& file, const std::string& parameters, pid_t* pid = nullptr);

// Collects the exit status of the child `pid` as soon as it ends, so that
// it does not stay behind as a zombie (a child watch on this thread's
// default main context; the status is gathered even while that context is
// not running and reported when it runs).
void ReapWhenEnded(pid_t pid);

}  // namespace helper

#endif  // UPDATER_SHELL_RUN_H_
