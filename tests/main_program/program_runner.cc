/*
 * Runs copies of the main program in a temporary tree. The constructor builds the tree and records
 * environment overrides; Start merges them into the inherited environment, forks a child that
 * writes to an output file of its own, and records pid and file. OutputOf reads that file back,
 * and the destructor kills and reaps any recorded child still running. WaitFor polls every 50 ms
 * up to a bound, and WaitForExit reaps a child through it.
 */
#include "tests/main_program/program_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "testing/support/wait_until.h"

namespace fs = std::filesystem;

ProgramSandbox::ProgramSandbox(const std::string& display, const std::string& program_name)
    : program_name_(program_name) {
  fs::create_directories(program_dir());
  fs::copy_file(ZUMOVA_PROGRAM, program_dir() + "/" + program_name_);
  // owner_all sets read, write and run for the owner alone, so the copy can start whatever mode
  // the build gave it.
  fs::permissions(program_dir() + "/" + program_name_, fs::perms::owner_all);
  fs::create_directory_symlink(ZUMOVA_RENDER_DIR, program_dir() + "/render");
  const fs::path helper_modules = fs::path(ZUMOVA_PROGRAM).parent_path() / "zumovahelper.d";
  if (fs::exists(helper_modules)) {
    // A real folder, not a link: the renderer takes the program folder from
    // the resolved path of its module.
    const fs::path modules = program_dir() + "/zumovahelper.d";
    fs::create_directory(modules);
    for (const fs::directory_entry& module : fs::directory_iterator(helper_modules)) {
      std::error_code linked;
      // A hard link shares the module's bytes; where it fails (across file systems, for one) the
      // error code is set instead of an exception being thrown, and the module is copied.
      fs::create_hard_link(module.path(), modules / module.path().filename(), linked);
      if (linked) fs::copy_file(module.path(), modules / module.path().filename());
    }
  }
  for (const char* d : {"home", "data", "config", "cache", "tmp"}) {
    fs::create_directories(root_ + "/" + d);
  }
  ::mkdir((root_ + "/run").c_str(), 0700);
  // Private from the start, as the program makes it: a test that puts files
  // into it before a start (with the umask's mode) leaves it usable.
  fs::create_directories(cache_dir());
  ::chmod(cache_dir().c_str(), 0700);
  env_ = {{"DISPLAY", display},
          {"HOME", root_ + "/home"},
          {"XDG_DATA_HOME", root_ + "/data"},
          {"XDG_CONFIG_HOME", root_ + "/config"},
          {"XDG_CACHE_HOME", root_ + "/cache"},
          {"XDG_RUNTIME_DIR", root_ + "/run"},
          {"TMPDIR", root_ + "/tmp"},
          {"GDK_BACKEND", "x11"},
          {"GIGACAGE_ENABLED", "0"},
          {"ZUMOVA_ANALYTICS_URL", "http://127.0.0.1:9/sa"}};
}

ProgramSandbox::~ProgramSandbox() {
  // Children a test left running (only those not reaped yet are ours).
  for (const auto& entry : output_files_) {
    // WNOHANG answers 0 only for a child still running; a child a test already reaped answers -1
    // and is not signalled.
    if (::waitpid(entry.first, nullptr, WNOHANG) == 0) {
      ::kill(entry.first, SIGKILL);
      ::waitpid(entry.first, nullptr, 0);
    }
  }
}

void ProgramSandbox::WriteConfig(const std::string& text) {
  std::ofstream(program_dir() + "/config.json", std::ios::binary) << text;
}

std::string ProgramSandbox::UsePrivateRenderFolder() {
  const std::string folder = program_dir() + "/render";
  // fs::remove on the link removes the link alone; the shared sample pages it points at stay.
  fs::remove(folder);  // the link to the sample pages
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::owner_all);
  return folder;
}

pid_t ProgramSandbox::Start(const std::string& program) {
  const std::string path = program.empty() ? program_dir() + "/" + program_name_ : program;
  const std::string output = root_ + "/output-" + std::to_string(output_files_.size()) + ".txt";
  std::vector<std::string> env_texts;
  for (char** e = environ; *e; ++e) {
    const std::string text = *e;
    const std::string name = text.substr(0, text.find('='));
    // Inherited variables the sandbox names are dropped so each name appears once; an empty
    // override is then left out too, which is how SetEnv removes a variable.
    if (!env_.count(name)) env_texts.push_back(text);
  }
  for (const auto& entry : env_) {
    if (!entry.second.empty()) env_texts.push_back(entry.first + "=" + entry.second);
  }
  std::vector<char*> envp;
  for (std::string& t : env_texts) envp.push_back(t.data());
  envp.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    // Both output streams go to the file; 127 is the exit status only when execve returns, that
    // is, when the program could not start.
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::chdir(root_.c_str());
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    ::execve(path.c_str(), argv, envp.data());
    ::_exit(127);
  }
  output_files_[pid] = output;
  return pid;
}

std::string ProgramSandbox::OutputOf(pid_t pid) const {
  auto it = output_files_.find(pid);
  if (it == output_files_.end()) return std::string();
  std::ifstream in(it->second, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WaitFor(const std::function<bool()>& done, int max_ms) {
  return testing_support::WaitUntil(done, std::chrono::milliseconds(max_ms),
                                    std::chrono::milliseconds(50));
}

std::optional<int> WaitForExit(pid_t pid, int max_ms) {
  int status = 0;
  // The predicate reaps the child, so a successful wait consumes its status; a later waitpid on
  // that pid finds nothing.
  if (WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, max_ms)) return status;
  return std::nullopt;
}
