#include "crash_report/crashkit/pipe_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/runtime_folder.h"
#include "platform/private_folder.h"

namespace crashkit {
namespace {

constexpr char kPipePrefix[] = "\\\\.\\pipe\\";

bool EnsurePrivateFolder(const std::string& path, bool create) {
  if (create && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return platform::IsPrivateFolder(path, ::geteuid());
}

}  // namespace

std::string SocketPathForPipe(const std::string& pipe_name, bool create_folders) {
  std::string name = pipe_name;
  if (name.compare(0, sizeof kPipePrefix - 1, kPipePrefix) == 0) {
    name.erase(0, sizeof kPipePrefix - 1);
  }
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  // Only plain names below the folder: no empty, "." or ".." parts.
  if (name.empty() || name.front() == '/' || name.back() == '/') return std::string();
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return std::string();
    start = end + 1;
  }

  std::string path = platform::SocketFolder(name.size());
  if (path.empty()) return std::string();
  // Each folder part of the name is private too.
  size_t pos = 0;
  for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', pos)) {
    path += "/" + name.substr(pos, slash - pos);
    if (!EnsurePrivateFolder(path, create_folders)) return std::string();
    pos = slash + 1;
  }
  return path + "/" + name.substr(pos);
}

}  // namespace crashkit
