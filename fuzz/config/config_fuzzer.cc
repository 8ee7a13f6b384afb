// The local configuration files as a user (or anything that can write the
// program's folder) leaves them: the bytes become "config.json" and
// "crash_reporter.cfg" of a private folder that stands in for the program's,
// then every value is read.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "common/util/app_paths.h"
#include "common/util/config.h"
#include "platform/debug_output.h"

namespace {

std::string& Folder() {
  static std::string folder;
  return folder;
}

void WriteWhole(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

void RemoveFolder() {
  unlink((Folder() + "/config.json").c_str());
  unlink((Folder() + "/crash_reporter.cfg").c_str());
  rmdir(Folder().c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char name[] = "/tmp/zumova_fuzz_config_XXXXXX";
  if (!mkdtemp(name)) std::abort();
  Folder() = name;
  std::atexit(RemoveFolder);
  OverrideExeDir(Folder());
  platform::SetDebugSink([](std::string_view) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteWhole(Folder() + "/config.json", data, size);
  WriteWhole(Folder() + "/crash_reporter.cfg", data, size);
  Config::Reload();
  Config::GetVersion();
  Config::GetChannelId();
  Config::GetApp();
  Config::GetUpdateHost();
  Config::IsDebug();
  Config::GetCookieDomain();
  Config::GetWebviewSrc();
  Config::IsIgnoreProxy();
  Config::IsFlash2Na();
  const int port = Config::GetRemoteDebugPort();
  if (port != 0 && (port < 1024 || port > 65535)) std::abort();
  // Text mode: line ends shrink and the text ends at a zero byte.
  if (Config::GetRawText().size() > size) std::abort();
  GetStartUrl();
  GetVersionCode();
  GetCrashServerUrl();
  return 0;
}
