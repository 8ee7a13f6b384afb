#include "updater/shell_run.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace helper {

bool ShellRun(const std::string& file, const std::string& parameters, pid_t* pid) {
  if (file.empty()) return false;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::string program = file;
  std::string argument = parameters;
  char* argv[] = {&program[0], &argument[0], nullptr};
  pid_t child = -1;
  int rc = posix_spawn(&child, file.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  if (pid) *pid = child;
  return true;
}

void ReapEndedChildren(std::vector<pid_t>* children) {
  for (auto it = children->begin(); it != children->end();) {
    int status = 0;
    pid_t done = ::waitpid(*it, &status, WNOHANG);
    if (done == *it || done < 0) {
      it = children->erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace helper
