#ifndef APP_STARTUP_SETTINGS_H_
#define APP_STARTUP_SETTINGS_H_

#include <string>

#include "include/internal/cef_types_settings.h"

// The user agent of every browser: the OS version numbers and the configured
// application version in the fixed format the school's services recognise,
// cut to 255 characters.
std::string BuildUserAgent(int os_major, int os_minor, const std::string& version);

// What the engine's settings are made of.
struct StartupInputs {
  std::string cache_dir;  // GetCacheDir
  std::string exe_dir;  // GetExeDir
  std::string user_agent;
  std::string version;  // Config::GetVersion
  int remote_debug_port = 0;  // Config::GetRemoteDebugPort: 0 or 1024..65535
};

// The browser process's engine settings: no sandbox, the cache folder with
// the engine's log in it, the user agent, the window colour, the sub-process
// program beside this one, and remote debugging only for a non-zero port.
CefSettings BuildSettings(const StartupInputs& inputs);

// The inputs as this process has them now (configuration, folders, OS).
StartupInputs CurrentStartupInputs();

#endif  // APP_STARTUP_SETTINGS_H_
