/*
 * Converts between cef_time_t calendar fields and seconds since the epoch, as whole time_t values
 * or as doubles carrying milliseconds, always in UTC through gmtime_r and timegm. A cef_time_t
 * whose fields are all zero counts as empty and maps to 0 instead of being read as a date. Each
 * function returns 0 on a null argument or a failed conversion and 1 otherwise.
 */
#include "include/internal/cef_time.h"

#include <sys/time.h>
#include <cmath>

namespace {

// day_of_week is not checked, so a value with only that field set still counts as empty.
bool IsEmpty(const cef_time_t& t) {
  return t.year == 0 && t.month == 0 && t.day_of_month == 0 && t.hour == 0 && t.minute == 0 &&
         t.second == 0 && t.millisecond == 0;
}

bool FromSeconds(time_t seconds, int millisecond, cef_time_t* out) {
  struct tm parts;
  if (!gmtime_r(&seconds, &parts)) return false;
  out->year = parts.tm_year + 1900;
  out->month = parts.tm_mon + 1;
  out->day_of_week = parts.tm_wday;
  out->day_of_month = parts.tm_mday;
  out->hour = parts.tm_hour;
  out->minute = parts.tm_min;
  out->second = parts.tm_sec;
  out->millisecond = millisecond;
  return true;
}

// day_of_week and millisecond are ignored; timegm normalizes fields out of range, so month 13 of
// 2020 gives January 2021.
time_t ToSeconds(const cef_time_t& t) {
  struct tm parts = {};
  parts.tm_year = t.year - 1900;
  parts.tm_mon = t.month - 1;
  parts.tm_mday = t.day_of_month;
  parts.tm_hour = t.hour;
  parts.tm_min = t.minute;
  parts.tm_sec = t.second;
  return timegm(&parts);
}

}  // namespace

// The millisecond field is dropped here; only cef_time_to_doublet keeps it.
int cef_time_to_timet(const cef_time_t* cef_time, time_t* time) {
  if (!cef_time || !time) return 0;
  *time = IsEmpty(*cef_time) ? 0 : ToSeconds(*cef_time);
  return 1;
}

int cef_time_from_timet(time_t time, cef_time_t* cef_time) {
  if (!cef_time) return 0;
  return FromSeconds(time, 0, cef_time) ? 1 : 0;
}

int cef_time_to_doublet(const cef_time_t* cef_time, double* time) {
  if (!cef_time || !time) return 0;
  *time = IsEmpty(*cef_time)
              ? 0.0
              : static_cast<double>(ToSeconds(*cef_time)) + cef_time->millisecond / 1000.0;
  return 1;
}

int cef_time_from_doublet(double time, cef_time_t* cef_time) {
  if (!cef_time || !std::isfinite(time)) return 0;
  // Flooring keeps the fraction positive for times before the epoch: -1.25 gives whole -2 and 750
  // milliseconds.
  double whole = std::floor(time);
  // Outside what time_t and the calendar fields can hold.
  if (whole < -6.7e10 || whole > 6.7e10) return 0;
  int millisecond = static_cast<int>(std::lround((time - whole) * 1000.0));
  // Rounding can reach a full second: 1.9996 gives 1000 milliseconds, carried over as second 2 and
  // 0 milliseconds.
  if (millisecond == 1000) {
    whole += 1;
    millisecond = 0;
  }
  return FromSeconds(static_cast<time_t>(whole), millisecond, cef_time) ? 1 : 0;
}

int cef_time_now(cef_time_t* cef_time) {
  if (!cef_time) return 0;
  struct timeval now;
  gettimeofday(&now, nullptr);
  // Microseconds are cut down to milliseconds, not rounded.
  return FromSeconds(now.tv_sec, static_cast<int>(now.tv_usec / 1000), cef_time) ? 1 : 0;
}
