#ifndef COMMON_UTIL_ANALYTICS_REPORT_WRAPPER_H_
#define COMMON_UTIL_ANALYTICS_REPORT_WRAPPER_H_

#include <cstddef>
#include <map>
#include <string>

// The analytics wrapper: keeps the session's identity and runs every call of
// the analytics kit on one loop with one worker thread ("sc_loop"), so the
// kit and the session are only ever touched by that thread. Every function
// here may be called from any thread; it only posts a task and returns.
//
// Initialisation and the id setters create the loop when it is absent;
// events are taken only when the loop exists, so an event sent before any
// initialisation or setter is dropped. Every call runs on the loop in call
// order: an event never overtakes an initialisation or a setter made before
// it. Calls wait in a bounded inbox (report_inbox.h) while the loop is busy
// with a send, and the next task runs them all and then sends once, so a slow
// collector costs one send per backlog rather than one per event. The loop
// and the kit live until the process ends; the kit is never destroyed,
// because destroying it would write its queue to the staging file.

struct ReportInitSettings {
  std::string staging_file_path;
  std::string collector_url;
  std::string distinct_id;
  bool is_login_id = false;
  int max_staged_records = 100;
  std::string app_build_version;
  std::string os_name;
  std::string os_version;
};

// Stores the device id, build version, OS name and OS version in the session,
// then creates the kit unless it exists. A distinct id the kit refuses (for
// example an empty one) leaves the kit absent for good: every later event is
// dropped.
void ReportInit(ReportInitSettings settings);

void ReportSetStudentId(const std::string& id);
void ReportSetClassId(const std::string& id);
void ReportSetRoomId(const std::string& id);

// Event "page_trigger_onlineclassroom" with "event_id" and "sender", then the
// common properties; then a send of everything queued.
void ReportPageTrigger(const std::string& event_id, const std::string& sender);

// Event `name` + "_onlineclassroom" with "sender", then the common
// properties; then a send.
void ReportEvent(const std::string& name, const std::string& sender);

// Event `name` + "_onlineclassroom" with the common properties, then every
// entry of `properties` (an entry named like a common property replaces it);
// then a send.
void ReportEventWithProperties(const std::string& name,
                               const std::map<std::string, std::string>& properties);

// How long a program that ends gives its last events (and their sends).
inline constexpr int kReportExitWaitMs = 3000;

// Calls waiting for the loop; for tests.
size_t WaitingReportCallsForTesting();

// The most tasks taking waiting calls that the loop's queue ever held at
// once; for tests.
size_t PeakQueuedReportTasksForTesting();

// Waits until every task posted to the loop so far has run (returns at once
// when there is no loop). Tests use it to know that events have been sent.
void WaitForReportTasksForTesting();

// The same, waiting `max_wait_ms` milliseconds at most: a program that ends
// gives its last events (and their sends) that long. True when they all ran.
bool WaitForReportTasks(int max_wait_ms);

#endif  // COMMON_UTIL_ANALYTICS_REPORT_WRAPPER_H_
