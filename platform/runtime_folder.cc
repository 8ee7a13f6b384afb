#include "platform/runtime_folder.h"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>

#include "platform/debug_output.h"
#include "platform/private_folder.h"
#include "platform/user_folders.h"

namespace platform {
namespace {

// The fallback runtime folder, in the user's data folder.
constexpr char kFallbackName[] = "zumova-runtime";

}  // namespace

std::string UserRuntimeFolder() {
  const char* xdg = ::getenv("XDG_RUNTIME_DIR");
  if (xdg && xdg[0] == '/' && IsPrivateFolder(xdg, ::geteuid())) return xdg;
  // An existing fallback that others could write into is refused, never
  // repaired: what they may have put there stays theirs.
  const std::string fallback = UserDataFolder() + "/" + kFallbackName;
  return EnsurePrivateFolder(fallback, MissingParents::kMake) ? fallback : std::string();
}

std::string LocalSocketFolder(std::string_view speaker, std::string_view consequence) {
  std::string folder = UserRuntimeFolder();
  static std::atomic<bool> told{false};
  if (folder.empty() && !told.exchange(true)) {
    std::string line(speaker);
    line += ": no private runtime folder (XDG_RUNTIME_DIR, or ";
    line += kFallbackName;
    line += " in ";
    line += UserDataFolder();
    line += "): ";
    line += consequence;
    WriteDebugOutput(line);
  }
  return folder;
}

}  // namespace platform
