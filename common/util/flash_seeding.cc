#include "common/util/flash_seeding.h"

#include <ctime>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "common/util/app_paths.h"
#include "common/util/file_util.h"
#include "platform/directory.h"

namespace {

// The player's own layout below "#SharedObjects/<random folder>/": its
// settings domain, then "support/flashplayer/".
constexpr char kSettingsPath[] =
    "/Pepper Data/Shockwave Flash/WritableRoot/#SharedObjects/NTL6SET6/"
    "macromedia.com/support/flashplayer/";

std::mutex& SeedingMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

void SeedFlashSharedObjects(const ReportEventFn& report) {
  std::lock_guard<std::mutex> lock(SeedingMutex());
  const std::string cache = GetCacheDir();
  const std::string pepper = cache + "//Pepper Data";

  platform::RemoveTree(pepper);
  if (PathExists(pepper)) {
    // A local generator: seeding the C library's one would change what other
    // threads draw.
    std::minstd_rand generator(static_cast<unsigned>(std::time(nullptr)));
    platform::MovePath(pepper, pepper + std::to_string(generator()));
  }

  const std::string settings = cache + kSettingsPath;
  platform::CreateDirectoryTree(settings);
  int err = CopyDirectory(GetExeDir() + "/sys", settings + "sys");
  if (err != 0 && report) report("flash_copy_fail", std::to_string(err));
}

void StartFlashSeedingThread(ReportEventFn report) {
  std::thread([report = std::move(report)] { SeedFlashSharedObjects(report); }).detach();
}
