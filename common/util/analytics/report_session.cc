/*
 * Copies the session's fields into an event's property map through one lambda that assigns by key,
 * so any value already stored under a common key is replaced.
 */
#include "common/util/analytics/report_session.h"

void AddCommonProperties(const ReportSession& session, analytics::Properties* properties) {
  auto set = [properties](const char* key, const std::string& value) {
    (*properties)[key] = value;
  };
  set("app_build_version", session.app_build_version);
  set("$os", session.os_name);
  set("$os_version", session.os_version);
  set("$device_id", session.device_id);
  set("student_id", session.student_id);
  set("class_id", session.class_id);
  set("room_id", session.room_id);
  set("app_name", kReportAppName);
  set("u_id", session.student_id);
}
