#ifndef COMMON_UTIL_APP_PATHS_H_
#define COMMON_UTIL_APP_PATHS_H_

#include <string>

// The program's folders. Every path here is UTF-8 with "/" separators and no
// trailing "/" unless a function says so.

// The folder of the running module: the program's folder, or inside WebKit's
// web process the folder of the extension module these functions were linked
// into. Fixed for the life of the process unless overridden.
std::string GetExeDir();
std::string GetExeDirUtf8();  // the same text; callers that need UTF-8 say so

// Makes GetExeDir answer `dir` (tests point it at a temporary folder); an
// empty text restores the module's folder. Any thread may call.
void OverrideExeDir(const std::string& dir);

// The user's data folder + "/ZUMOVA/Partitions/zumova", made a private folder
// (platform::EnsurePrivateFolder) when missing; a folder that is not private
// is answered all the same, with a debug line said once. The browser's
// cache, cookies, logs and "Pepper Data" live here.
std::string GetCacheDir();

// The same path.
std::string GetCacheDirA();

// The cookie store's folder: GetCacheDirA.
std::string GetCookieStoragePath();

// GetExeDir + "/pepflashplayer.dll".
std::string GetFlashPluginPath();

// GetExeDir + "/render_" + the configured version with every "." turned into
// "_" when that folder exists; otherwise GetExeDir + "/render/" (with the
// trailing "/").
std::string GetRenderDir();

// GetRenderDir joined with `relative_path` by exactly one "/" (a leading "/"
// of the relative path or the trailing one of the folder is not doubled).
std::string GetRenderResourcePath(const std::string& relative_path);

#endif  // COMMON_UTIL_APP_PATHS_H_
