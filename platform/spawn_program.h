#ifndef PLATFORM_SPAWN_PROGRAM_H_
#define PLATFORM_SPAWN_PROGRAM_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

// What a started program gets besides its arguments.
struct SpawnOptions {
  // Standard input, output and error on /dev/null rather than this
  // process's: whoever reads this process's output to its end does not wait
  // for the program too.
  bool quiet_standard_streams = false;
  // A descriptor of this process that the program finds open as its
  // descriptor 3 (close-on-exec or not); -1 for none.
  int pass_as_fd3 = -1;
};

// Starts the program at the path `argv[0]` (no search of PATH) with `argv`
// as its argument vector, which no shell sees. It runs in a session of its
// own, so what ends this process's terminal group leaves it running, with
// this process's environment and current folder and none of its open files
// besides the standard three and `options.pass_as_fd3`. It is not waited
// for: the caller reaps it. Answers its process id, or -1 with errno when it
// could not be started (ENOENT for a missing program, EACCES for one that may
// not be run, EINVAL for an empty vector or path).
pid_t SpawnProgram(const std::vector<std::string>& argv, const SpawnOptions& options = {});

}  // namespace platform

#endif  // PLATFORM_SPAWN_PROGRAM_H_
