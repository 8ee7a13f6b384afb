#include "common/util/app_paths.h"

#include <algorithm>
#include <mutex>

#include "common/util/config.h"
#include "common/util/debug_log.h"
#include "platform/directory.h"
#include "platform/module_folder.h"
#include "platform/private_folder.h"
#include "platform/user_folders.h"

namespace {

constexpr char kCacheSubPath[] = "/ZUMOVA/Partitions/zumova";

// These outlive static destruction on purpose: detached threads (the Flash
// data seeding, analytics) may still ask for folders while the process exits.
std::mutex& ExeDirMutex() {
  static auto* m = new std::mutex();
  return *m;
}

std::string& ExeDirOverride() {
  static auto* dir = new std::string();
  return *dir;
}

const std::string& ModuleDir() {
  // The address of this function lies in whichever module it was linked into.
  // A renderer module sits in "<program>.d" beside its program (the engine
  // loads every module of that folder); the program's folder is its parent.
  static const std::string& dir = *new std::string([] {
    std::string folder =
        platform::FolderOfModuleContaining(reinterpret_cast<const void*>(&ModuleDir));
    const size_t slash = folder.rfind('/');
    if (folder.size() > 2 && folder.compare(folder.size() - 2, 2, ".d") == 0 &&
        slash != std::string::npos && slash > 0) {
      folder.erase(slash);
    }
    return folder;
  }());
  return dir;
}

std::string CachePath() { return platform::UserDataFolder() + kCacheSubPath; }

// The cache folder, made private when missing; one that is not private is
// said once (the single-instance lock refuses to start on it).
std::string PrivateCachePath() {
  const std::string path = CachePath();
  if (!platform::EnsurePrivateFolder(path, platform::MissingParents::kMake)) {
    static std::once_flag told;
    std::call_once(told, [&path] { DebugLog("cache folder not private: %s", path.c_str()); });
  }
  return path;
}

}  // namespace

std::string GetExeDir() {
  {
    std::lock_guard<std::mutex> lock(ExeDirMutex());
    if (!ExeDirOverride().empty()) return ExeDirOverride();
  }
  return ModuleDir();
}

std::string GetExeDirUtf8() { return GetExeDir(); }

void OverrideExeDir(const std::string& dir) {
  std::lock_guard<std::mutex> lock(ExeDirMutex());
  ExeDirOverride() = dir;
}

std::string GetCacheDir() { return PrivateCachePath(); }

std::string GetCacheDirA() { return PrivateCachePath(); }

std::string GetCookieStoragePath() { return GetCacheDirA(); }

std::string GetFlashPluginPath() { return GetExeDir() + "/pepflashplayer.dll"; }

std::string GetRenderDir() {
  std::string version = Config::GetVersion();
  std::replace(version.begin(), version.end(), '.', '_');
  const std::string versioned = GetExeDir() + "/render_" + version;
  if (platform::PathExists(versioned)) return versioned;
  return GetExeDir() + "/render/";
}

std::string GetRenderResourcePath(const std::string& relative_path) {
  std::string dir = GetRenderDir();
  if (!dir.empty() && dir.back() == '/') dir.pop_back();
  size_t start = relative_path.find_first_not_of('/');
  return dir + "/" + (start == std::string::npos ? std::string() : relative_path.substr(start));
}
