#include "platform/module_folder.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

namespace platform {

std::string ExecutablePath() {
  std::vector<char> buf(PATH_MAX);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), n);
    buf.resize(buf.size() * 2);
  }
}

std::string FolderOfPath(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string FolderOfModuleContaining(const void* address) {
  Dl_info info{};
  struct link_map* map = nullptr;
  if (::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
      map == nullptr) {
    return std::string();
  }
  // The program itself has an empty name in the loader's list; its path
  // comes from /proc, since the loader only knows it as argv[0].
  if (map->l_name == nullptr || map->l_name[0] == '\0') {
    return FolderOfPath(ExecutablePath());
  }
  char resolved[PATH_MAX];
  if (::realpath(map->l_name, resolved) != nullptr) return FolderOfPath(resolved);
  return FolderOfPath(map->l_name);
}

}  // namespace platform
