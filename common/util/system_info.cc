/*
 * Formats system facts as text: the kernel version, a fixed OS name, the work area size, a random
 * GUID, a local timestamp and the display title. Each falls back to "" or 0 when its platform call
 * fails.
 */
#include "common/util/system_info.h"

#include <cstdio>

#include "platform/os_version.h"
#include "platform/random_guid.h"
#include "platform/work_area.h"

namespace {

// The one place the display title is defined.
constexpr char kAppTitle[] = "Zumova";
// sizeof counts the terminating NUL, hence the minus one.
static_assert(sizeof(kAppTitle) - 1 <= 127, "the title is limited to 127 characters");

}  // namespace

std::string GetOsVersion() {
  auto v = platform::GetKernelVersion();
  if (!v) return std::string();
  char text[48];
  // Three numbers joined by dots; for example, 5, 15 and 0 give "5.15.0".
  std::snprintf(text, sizeof text, "%d.%d.%d", v->major, v->minor, v->build);
  return text;
}

std::string GetOsName() { return "Windows"; }

int GetWorkAreaWidth() {
  auto area = platform::GetWorkArea();
  return area ? area->width : 0;
}

int GetWorkAreaHeight() {
  auto area = platform::GetWorkArea();
  return area ? area->height : 0;
}

std::string NewGuidString() {
  platform::Guid g;
  if (!platform::NewRandomGuid(&g)) return std::string();
  char text[40];
  // The 36 characters in the 8-4-4-4-12 layout, plus the terminator, fit in 40 bytes.
  std::snprintf(text, sizeof text, "%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X",
                static_cast<unsigned>(g.data1), static_cast<unsigned>(g.data2),
                static_cast<unsigned>(g.data3), g.data4[0], g.data4[1], g.data4[2], g.data4[3],
                g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  return text;
}

std::string FormatIsoTime(time_t t) {
  struct tm local {};
  if (!localtime_r(&t, &local)) return std::string();
  char text[64];
  // tm_year counts from 1900 and tm_mon from 0, hence the additions; the text is local time with
  // no zone offset.
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::string LoadAppTitle() { return kAppTitle; }
