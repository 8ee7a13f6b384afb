#include "bench/startup/process_tree.h"

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The parent of `pid`, from its stat line; 0 when it is gone. The command
// name may hold blanks and parentheses, so the fields are read after the
// last ')'.
pid_t ParentOf(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return 0;
  std::istringstream fields(stat.substr(name_end + 1));
  std::string state;
  pid_t parent = 0;
  fields >> state >> parent;
  return parent;
}

// The number after `key` in a "Key:   123 kB" file, 0 when it has none.
long KbField(const std::string& path, const std::string& key) {
  std::istringstream lines(ReadFile(path));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
  }
  return 0;
}

}  // namespace

std::vector<pid_t> ProcessTree(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      char* end = nullptr;
      const long pid = std::strtol(entry->d_name, &end, 10);
      if (pid <= 0 || *end != '\0') continue;
      children.emplace(ParentOf(static_cast<pid_t>(pid)), static_cast<pid_t>(pid));
    }
    closedir(proc);
  }
  std::vector<pid_t> tree{root};
  for (size_t i = 0; i < tree.size(); ++i) {
    auto range = children.equal_range(tree[i]);
    for (auto it = range.first; it != range.second; ++it) tree.push_back(it->second);
  }
  return tree;
}

TreeMemory MemoryOf(const std::vector<pid_t>& processes) {
  TreeMemory memory;
  for (pid_t pid : processes) {
    const std::string dir = "/proc/" + std::to_string(pid);
    const long rss = KbField(dir + "/status", "VmRSS:");
    if (rss <= 0) continue;  // gone, or a zombie
    memory.rss_kb += rss;
    memory.pss_kb += KbField(dir + "/smaps_rollup", "Pss:");
    ++memory.processes;
  }
  return memory;
}
