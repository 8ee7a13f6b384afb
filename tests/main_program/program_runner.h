#ifndef TESTS_MAIN_PROGRAM_PROGRAM_RUNNER_H_
#define TESTS_MAIN_PROGRAM_PROGRAM_RUNNER_H_

#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "testing/support/temp_folder.h"

// Runs copies of the main program in a private folder tree: the program
// folder (the program, its config.json, the sample pages), and the user's
// home, data, config, cache, runtime and temporary folders, so runs share
// nothing with the machine.
class ProgramSandbox {
 public:
  // The program is copied as `program_name`.
  explicit ProgramSandbox(const std::string& display, const std::string& program_name = "zumova");
  ~ProgramSandbox();

  const std::string& root() const { return root_; }
  std::string program_dir() const { return root_ + "/program"; }

  void WriteConfig(const std::string& text);
  // Gives the program a render folder of its own, in place of the sample
  // pages, and answers its path (pages and libraries of a test go there).
  std::string UsePrivateRenderFolder();
  // The program's cache folder, where its log file "debug.log" and its
  // cookie store live; made private (mode 0700) with the sandbox.
  std::string cache_dir() const { return root_ + "/data/ZUMOVA/Partitions/zumova"; }
  // Environment of the programs started from now on (DISPLAY, HOME, XDG_*
  // are set already; an empty value removes a variable).
  void SetEnv(const std::string& name, const std::string& value) { env_[name] = value; }

  // Starts `program` (the copied main program by default) with its output in
  // a file of its own; answers the process id.
  pid_t Start(const std::string& program = "");
  // Everything the process wrote to standard output and error so far.
  std::string OutputOf(pid_t pid) const;

 private:
  testing_support::TempFolder temp_;
  const std::string root_ = temp_.path();
  std::string program_name_;
  std::map<std::string, std::string> env_;
  std::map<pid_t, std::string> output_files_;
};

// Waits (bounded, so a broken build fails rather than hangs) for `done`.
bool WaitFor(const std::function<bool()>& done, int max_ms = 30000);

// The exit status of a child once it ended (waitpid status), or nothing
// when it is still running after `max_ms`.
std::optional<int> WaitForExit(pid_t pid, int max_ms = 30000);

#endif  // TESTS_MAIN_PROGRAM_PROGRAM_RUNNER_H_
