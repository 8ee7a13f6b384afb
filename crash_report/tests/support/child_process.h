/*
 * Starts a test program through posix_spawn and tracks its end. The child gets the parent's
 * environment with the given variables replacing same-named ones, an optional working folder,
 * stdin from a pipe whose write end the test holds, and stdout and stderr truncated into the named
 * files. WaitForExit waits on a platform process handle within a time limit and only then reaps
 * the child with waitpid, which fills the status that ExitedWith and KilledBy decode. Closing
 * stdin gives the child end-of-file. The destructor closes stdin, then kills and reaps any child
 * that has not been reaped.
 */
#ifndef CRASH_REPORT_TESTS_SUPPORT_CHILD_PROCESS_H_
#define CRASH_REPORT_TESTS_SUPPORT_CHILD_PROCESS_H_

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "platform/deadline.h"
#include "platform/process_handle.h"

extern char** environ;

// A program started for a test, with its own environment additions and
// working folder; stdin is a pipe the test can close, stdout and stderr go
// to files. A child still running at destruction is killed.
class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env, const std::string& cwd,
               const std::string& stdout_file, const std::string& stderr_file) {
    // argv[0] is the program path itself; the char pointers point into arg_text and env_text, so
    // both must outlive the posix_spawn call.
    std::vector<std::string> arg_text{program};
    arg_text.insert(arg_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : arg_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      // An inherited variable is dropped when env names it: with A=1 inherited and env {A: "2"},
      // the child sees only A=2. An entry without '=' is compared whole.
      if (!env.count(entry.substr(0, entry.find('=')))) env_text.push_back(entry);
    }
    for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    int in[2];
    // Both pipe ends close on exec, but the child's fd 0 made by dup2 does not, so the test's
    // write end is the only writer and CloseStdin gives the child end-of-file. On failure no child
    // is started and pid_ stays -1.
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    // Resetting pid_ makes started() false and keeps the destructor and WaitForExit from using a
    // pid.
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    stdin_ = in[1];
    // Our unreaped child: its pid names no other process yet.
    if (pid_ > 0) process_ = platform::ProcessHandle::Open(pid_);
  }

  ~ChildProcess() {
    CloseStdin();
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status_, 0);
    }
  }

  pid_t pid() const { return pid_; }
  bool started() const { return pid_ > 0; }

  void CloseStdin() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
  }

  // Waits (bounded) for the child to end; true when it has.
  bool WaitForExit(std::chrono::seconds limit = std::chrono::seconds(20)) {
    if (exited_) return true;
    if (pid_ <= 0 || !process_.valid()) return false;
    if (!process_.WaitForEnd(platform::Deadline::After(limit))) return false;
    // The handle only reports that the child ended; waitpid reaps it and stores status_.
    exited_ = ::waitpid(pid_, &status_, 0) == pid_;
    return exited_;
  }

  bool ExitedWith(int code) const {
    return exited_ && WIFEXITED(status_) && WEXITSTATUS(status_) == code;
  }
  bool KilledBy(int signal) const {
    return exited_ && WIFSIGNALED(status_) && WTERMSIG(status_) == signal;
  }

 private:
  pid_t pid_ = -1;
  platform::ProcessHandle process_;
  int stdin_ = -1;
  int status_ = 0;
  bool exited_ = false;
};

#endif  // CRASH_REPORT_TESTS_SUPPORT_CHILD_PROCESS_H_
