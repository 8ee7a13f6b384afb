#ifndef COMMON_UTIL_ANALYTICS_REPORT_SESSION_H_
#define COMMON_UTIL_ANALYTICS_REPORT_SESSION_H_

#include <string>

#include "common/util/analytics/property_value.h"

// Who and what is reporting: sent with every event as the common properties.
struct ReportSession {
  std::string device_id;  // "$device_id"
  std::string app_build_version;  // "app_build_version"
  std::string os_name;  // "$os"
  std::string os_version;  // "$os_version"
  std::string student_id;  // "student_id" and "u_id"
  std::string class_id;  // "class_id"
  std::string room_id;  // "room_id"
};

// The fixed "app_name" of every event.
inline constexpr char kReportAppName[] = "pc_app_s";

// Sets the nine common properties over whatever `properties` already holds:
// "app_build_version", "$os", "$os_version", "$device_id", "student_id",
// "class_id", "room_id", "app_name" and "u_id" (the student id again).
void AddCommonProperties(const ReportSession& session, analytics::Properties* properties);

#endif  // COMMON_UTIL_ANALYTICS_REPORT_SESSION_H_
