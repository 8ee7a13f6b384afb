/*
 * Runs the reference minidump tools as spawned children and parses their output into a
 * StackwalkReport. Stackwalk builds a throwaway symbol store with dump_syms for each binary and
 * runs minidump_stackwalk over the dump and that store. It then reads the pipe-separated lines for
 * the crash reason, the crashed thread, the module names and that thread's frame functions.
 * HasModule and CrashedIn query the result.
 */
#include "testing/support/minidump_reader.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "testing/support/temp_folder.h"

#ifndef ZUMOVA_MINIDUMP_TOOLS
#error "ZUMOVA_MINIDUMP_TOOLS must name the folder of the reference dump tools"
#endif

namespace testing_support {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Split(const std::string& line, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(line);
  while (std::getline(in, part, sep)) parts.push_back(part);
  // getline drops an empty last field, so "a|b|" would give two parts; this adds the third, empty
  // one. An empty line gives no parts at all.
  if (!line.empty() && line.back() == sep) parts.emplace_back();
  return parts;
}

// Runs argv with stdout into `out_path`; stderr is dropped (the tools are chatty).
// Spawned, not forked: the calling test may have other threads (a crash
// server's), and a forked child that allocates can wait for ever on a lock
// one of them held at the fork.
bool RunTo(const std::vector<std::string>& argv, const std::string& out_path) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  // Waits again when a signal interrupts the wait; only a normal exit with status 0 counts as
  // success.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Lays out one binary's symbols the way the processor looks them up:
// <store>/<module name>/<debug id>/<module name>.sym
void AddSymbols(const std::string& tools, const std::string& binary, const fs::path& store) {
  const fs::path tmp = store / "dump_syms.out";
  // When dump_syms fails, this binary adds no symbols and the walk goes on without them.
  if (!RunTo({tools + "/dump_syms", binary}, tmp.string())) return;
  std::ifstream in(tmp);
  std::string first;
  std::getline(in, first);
  const auto fields = Split(first, ' ');  // MODULE Linux x86_64 <id> <name>
  if (fields.size() < 5 || fields[0] != "MODULE") return;
  // For a first line "MODULE Linux x86_64 ABC123 prog", the file becomes
  // <store>/prog/ABC123/prog.sym.
  const fs::path dir = store / fields[4] / fields[3];
  fs::create_directories(dir);
  fs::rename(tmp, dir / (fields[4] + ".sym"));
}

}  // namespace

bool StackwalkReport::HasModule(const std::string& name) const {
  for (const auto& m : modules) {
    if (m == name) return true;
  }
  return false;
}

bool StackwalkReport::CrashedIn(const std::string& function, size_t depth) const {
  // Matches by substring, so "Crash" also matches "CrashHere"; with depth 3 only frames 0 to 2 are
  // checked.
  for (size_t i = 0; i < crashed_thread_functions.size() && i < depth; ++i) {
    if (crashed_thread_functions[i].find(function) != std::string::npos) return true;
  }
  return false;
}

StackwalkReport Stackwalk(const std::string& dump_path, const std::vector<std::string>& binaries) {
  const std::string tools = ZUMOVA_MINIDUMP_TOOLS;
  StackwalkReport report;
  // The symbol store of this call only, under $TMPDIR.
  std::optional<TempFolder> folder;
  // When no folder can be made, the report comes back with ok false and no output.
  try {
    folder.emplace();
  } catch (const std::system_error&) {
    return report;
  }
  const fs::path store = folder->path();
  for (const auto& b : binaries) AddSymbols(tools, b, store);
  const std::string out = (store / "stackwalk.txt").string();
  const bool ran = RunTo({tools + "/minidump_stackwalk", "-m", dump_path, store.string()}, out);
  report.output = ReadAll(out);
  folder.reset();
  // A failed run keeps whatever output it wrote but parses none of it, so ok stays false.
  if (!ran) return report;

  std::istringstream lines(report.output);
  std::string line;
  while (std::getline(lines, line)) {
    const auto f = Split(line, '|');
    // A line "Crash|SIGSEGV /SEGV_MAPERR|0x0|2" gives that reason and thread 2; an empty fourth
    // field leaves the thread at -1.
    if (f.size() >= 4 && f[0] == "Crash") {
      report.crash_reason = f[1];
      report.crashed_thread = f[3].empty() ? -1 : std::atoi(f[3].c_str());
    } else if (f.size() >= 2 && f[0] == "Module") {
      report.modules.push_back(f[1]);
    } else if (f.size() >= 4 && report.crashed_thread >= 0 && !f[0].empty() &&
               f[0].find_first_not_of("0123456789") == std::string::npos &&
               std::atoi(f[0].c_str()) == report.crashed_thread) {
      // Frame lines start with a thread number. Only the crashed thread's lines are kept, in
      // order, with the fourth field as the function name. Frames met before any Crash line are
      // skipped, since crashed_thread is still -1 then.
      report.crashed_thread_functions.push_back(f[3]);
    }
  }
  report.ok = !report.crash_reason.empty();
  return report;
}

}  // namespace testing_support
