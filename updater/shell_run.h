#ifndef UPDATER_SHELL_RUN_H_
#define UPDATER_SHELL_RUN_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace helper {

// Starts the program `file` with `parameters` as its one argument (no shell
// sees either), in a session of its own, with this process's environment
// and current folder and none of its open files besides the standard three.
// The program is not waited for. True when it was started; its process id
// goes to `*pid` when given.
bool ShellRun(const std::string& file, const std::string& parameters, pid_t* pid = nullptr);

// Collects the exit status of every process of `children` that has ended
// and removes it from the list, so that no ended child stays behind as a
// zombie. Never waits.
void ReapEndedChildren(std::vector<pid_t>* children);

}  // namespace helper

#endif  // UPDATER_SHELL_RUN_H_
