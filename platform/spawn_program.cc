/*
 * Starts a program with posix_spawn. It builds a null-terminated argument array pointing into
 * argv, and sets up file actions that put an optional descriptor at 3, close everything above that
 * and can point the standard streams at /dev/null. It then asks for a new session. The spawn's
 * error number is moved into errno so callers see one convention.
 */
#include "platform/spawn_program.h"

#include <fcntl.h>
#include <spawn.h>

#include <cerrno>

extern char** environ;

namespace platform {

pid_t SpawnProgram(const std::vector<std::string>& argv, const SpawnOptions& options) {
  if (argv.empty() || argv[0].empty()) {
    errno = EINVAL;
    return -1;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  constexpr int kPassedFd = 3;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 onto itself clears close-on-exec, so a descriptor already at 3
  // goes along as well.
  if (options.pass_as_fd3 >= 0) {
    posix_spawn_file_actions_adddup2(&actions, options.pass_as_fd3, kPassedFd);
  }
  // Closes from 4 when a descriptor is passed, else from 3, so only the standard streams and the
  // passed one survive.
  posix_spawn_file_actions_addclosefrom_np(&actions,
                                           options.pass_as_fd3 >= 0 ? kPassedFd + 1 : kPassedFd);
  if (options.quiet_standard_streams) {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

  pid_t pid = -1;
  const int result = ::posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) {
    errno = result;
    return -1;
  }
  return pid;
}

}  // namespace platform
