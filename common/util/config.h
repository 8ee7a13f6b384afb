#ifndef COMMON_UTIL_CONFIG_H_
#define COMMON_UTIL_CONFIG_H_

#include <cstdint>
#include <string>

// The local configuration: "config.json" in GetExeDir, read once into
// process-wide values and read again on request. Loading and every getter
// run under one process-wide lock, so any thread may call.
//
// Until a load succeeds the values are: strings "", "debug" false,
// "ignoreProxy" and "flash2na" true, "remoteDebugPort" 0. A load succeeds
// when the file is a JSON object (trailing commas and a UTF-8 byte-order
// mark allowed; comments and anything after the object are not); it then
// sets every value, a missing key or one of another JSON type reading as "",
// false or 0. While no load has succeeded, each getter tries again.

// Loads the file unless a load has succeeded; `reload` forces a new load.
void LoadConfig(bool reload);

class Config {
 public:
  static void Reload();  // LoadConfig(true)

  static std::string GetVersion();
  static std::string GetChannelId();
  static std::string GetApp();
  static std::string GetUpdateHost();
  static bool IsDebug();
  static std::string GetCookieDomain();
  static std::string GetWebviewSrc();
  static bool IsIgnoreProxy();
  static bool IsFlash2Na();
  // A port below 1024 or above 65535 is reset to 0 (no remote debugging).
  static int GetRemoteDebugPort();
  // The whole text of the file as last read ("" before any read).
  static std::string GetRawText();

  // Back to the values before any load (tests only).
  static void ResetForTesting();
};

// The first page's URL from "url": "web" gives the file URL of the render
// folder's "web/index.html", "debug" the local development server
// "http://127.0.0.1:9090/", anything else the text unchanged.
std::string GetStartUrl();

// The version "a.b.c[.d]" as a*2^24 + b*2^16 + c*2^8 + d (components above
// 255 carry into the next); -1, with a "version error: %s" log line, when the
// version has fewer than two points.
int32_t GetVersionCode();

// The text after "ServerURL=" of the first line of "crash_reporter.cfg" (in
// GetExeDir) that reads "ServerURL=http:" or "ServerURL=https:" followed by
// at least one character; "" when there is none.
std::string GetCrashServerUrl();

#endif  // COMMON_UTIL_CONFIG_H_
