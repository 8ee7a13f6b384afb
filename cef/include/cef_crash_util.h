#ifndef CEF_INCLUDE_CEF_CRASH_UTIL_H_
#define CEF_INCLUDE_CEF_CRASH_UTIL_H_

#include <map>
#include <string>

#include "include/cef_base.h"

// Sets a key of this process's crash annotations, which a crash report
// carries. An empty value removes the key. Values longer than
// cef_crash_util::kMaxValueSize bytes are cut at a character boundary.
// Callable from any thread.
void CefSetCrashKeyValue(const CefString& key, const CefString& value);

namespace cef_crash_util {

constexpr size_t kMaxValueSize = 1024;

// "" when the key is not set.
std::string GetCrashKeyValue(const std::string& key);
// A snapshot of every key, for the crash reporter.
std::map<std::string, std::string> GetCrashKeys();

}  // namespace cef_crash_util

#endif  // CEF_INCLUDE_CEF_CRASH_UTIL_H_
