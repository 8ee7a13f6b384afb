/*
 * Gathers the cache and program folders, the configured version and debug port and the kernel
 * version into StartupInputs, then turns those inputs into the engine's CefSettings. BuildSettings
 * reads nothing itself, so the settings depend only on the inputs it is given. The user agent is
 * formatted from the OS numbers and the version.
 */
#include "app/startup_settings.h"

#include <cstdio>

#include "common/util/app_paths.h"
#include "common/util/config.h"
#include "platform/os_version.h"

namespace {

// Opaque; red 0x43, green 0x37, blue 0x98, the main window's colour too.
constexpr cef_color_t kBackgroundColor = 0xFF433798;

}  // namespace

std::string BuildUserAgent(int os_major, int os_minor, const std::string& version) {
  char buffer[256];
  // snprintf never writes past the 256-byte buffer, so a very long version string is cut off
  // instead of overflowing.
  std::snprintf(buffer, sizeof(buffer),
                "Mozilla/5.0 (Windows NT %d.%d; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
                "Chrome/63.0.3239.132 Safari/537.36 Cef/3.0.0 ZUMOVA/%s PCStudent",
                os_major, os_minor, version.c_str());
  return buffer;
}

CefSettings BuildSettings(const StartupInputs& inputs) {
  CefSettings settings;
  settings.no_sandbox = 1;
  settings.cache_path = inputs.cache_dir;
  settings.log_file = inputs.cache_dir + "/debug.log";
  settings.user_agent = inputs.user_agent;
  settings.background_color = kBackgroundColor;
  settings.product_version = inputs.version;
  settings.browser_subprocess_path = inputs.exe_dir + "/zumovahelper";
  // With port 0 the field keeps the CefSettings default, so remote debugging stays off.
  if (inputs.remote_debug_port != 0) settings.remote_debugging_port = inputs.remote_debug_port;
  return settings;
}

StartupInputs CurrentStartupInputs() {
  StartupInputs inputs;
  inputs.cache_dir = GetCacheDir();
  inputs.exe_dir = GetExeDir();
  // If the kernel version cannot be read, a default-constructed OsVersion is used, so startup goes
  // on instead of failing.
  const platform::OsVersion os = platform::GetKernelVersion().value_or(platform::OsVersion{});
  // The version must be set before the user agent is built, because the user agent contains it.
  inputs.version = Config::GetVersion();
  inputs.user_agent = BuildUserAgent(os.major, os.minor, inputs.version);
  inputs.remote_debug_port = Config::GetRemoteDebugPort();
  return inputs;
}
