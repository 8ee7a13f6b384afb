#ifndef COMMON_UTIL_SYSTEM_INFO_H_
#define COMMON_UTIL_SYSTEM_INFO_H_

#include <ctime>
#include <string>

// Facts about the running system, read afresh at each call. Texts are UTF-8.

// "%d.%d.%d" of the kernel's major, minor and build numbers; "" when the
// system reports nothing.
std::string GetOsVersion();

// "Windows": the operating-system name the school's services key on.
std::string GetOsName();

// Width and height of the primary monitor's work area in pixels; 0 when no
// work area is known (see platform/work_area.h).
int GetWorkAreaWidth();
int GetWorkAreaHeight();

// A new random GUID as "%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X"
// (upper-case hex except the third group); "" when none can be made.
std::string NewGuidString();

// `t` as local time "YYYY-MM-DDTHH:MM:SS"; "" when it cannot be converted.
std::string FormatIsoTime(time_t t);

// The application's display title (at most 127 characters): the main
// window's title and the key of the single-instance lookup.
std::string LoadAppTitle();

#endif  // COMMON_UTIL_SYSTEM_INFO_H_
