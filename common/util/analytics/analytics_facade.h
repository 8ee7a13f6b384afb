#ifndef COMMON_UTIL_ANALYTICS_ANALYTICS_FACADE_H_
#define COMMON_UTIL_ANALYTICS_ANALYTICS_FACADE_H_

#include <map>
#include <string>

#include "common/util/report_callback.h"

// Usage analytics as the rest of both programs sees it. Every function may be
// called from any thread and only posts work to the analytics loop (see
// report_wrapper.h); nothing here waits for the collector.
//
// Both programs use this one facade. The main program switches analytics on
// and off from its cloud configuration; the sub-process program from its
// start-up data and each cloud-configuration message, through the same
// SetReportEnabled. The sub-process program raises no TrackEvent.

// Initialises the wrapper once per process: staging file GetCacheDir() +
// "/Report.dat", the collector from CollectorUrl(), the machine id as distinct
// id, at most 100 staged records, the configured version, the OS name and
// version. A second caller racing the first waits until the initialisation has
// been posted, so its events follow it.
void EnsureReportInit();

// While analytics is switched on: initialise, report, and in developer mode
// (Config::IsDebug) echo "<event id> <sender>" to the debug output.
void TrackPageTrigger(const std::string& event_id, const std::string& sender);

// The same for event `name` + "_onlineclassroom"; echoes "<name> <sender>".
void TrackEvent(const std::string& name, const std::string& sender);

// The same with a property map; echoes the name.
void TrackEventWithProperties(const std::string& name,
                              const std::map<std::string, std::string>& properties);

// Switches analytics on or off for later Track calls (on at start). Events
// already handed on are still recorded.
void SetReportEnabled(bool on);

// Pass the id to the session whether or not analytics is switched on.
void SetReportStudentId(const std::string& id);
void SetReportClassId(const std::string& id);
void SetReportRoomId(const std::string& id);

// A ReportEventFn that reports (event id, sender) through TrackPageTrigger,
// for the helpers that report without knowing about analytics.
ReportEventFn PageTriggerReporter();

#endif  // COMMON_UTIL_ANALYTICS_ANALYTICS_FACADE_H_
