#ifndef CEF_INCLUDE_INTERNAL_CEF_TIME_H_
#define CEF_INCLUDE_INTERNAL_CEF_TIME_H_

#include <ctime>

// A moment in UTC, broken into calendar fields. All fields zero means "no
// time"; it converts to 0 seconds.
typedef struct _cef_time_t {
  int year;  // four digits, e.g. 2024
  int month;  // 1 (January) to 12
  int day_of_week;  // 0 (Sunday) to 6; ignored on input
  int day_of_month;  // 1 to 31
  int hour;  // 0 to 23
  int minute;  // 0 to 59
  int second;  // 0 to 60 (leap second)
  int millisecond;  // 0 to 999
} cef_time_t;

// Conversions to and from seconds since 1970-01-01 00:00 UTC. Each answers 1
// on success and 0 when a pointer is null or the moment cannot be shown.
int cef_time_to_timet(const cef_time_t* cef_time, time_t* time);
int cef_time_from_timet(time_t time, cef_time_t* cef_time);
int cef_time_to_doublet(const cef_time_t* cef_time, double* time);
int cef_time_from_doublet(double time, cef_time_t* cef_time);
int cef_time_now(cef_time_t* cef_time);

class CefTime : public cef_time_t {
 public:
  CefTime() : cef_time_t{} {}
  CefTime(const cef_time_t& r) : cef_time_t(r) {}
  explicit CefTime(time_t r) : cef_time_t{} { SetTimeT(r); }

  void SetTimeT(time_t r) { cef_time_from_timet(r, this); }
  time_t GetTimeT() const {
    time_t t = 0;
    cef_time_to_timet(this, &t);
    return t;
  }
  // Seconds since 1970 with the milliseconds as fraction.
  void SetDoubleT(double r) { cef_time_from_doublet(r, this); }
  double GetDoubleT() const {
    double t = 0;
    cef_time_to_doublet(this, &t);
    return t;
  }
  void Now() { cef_time_now(this); }
  bool IsEmpty() const { return year == 0 && month == 0 && day_of_month == 0; }
};

#endif  // CEF_INCLUDE_INTERNAL_CEF_TIME_H_
