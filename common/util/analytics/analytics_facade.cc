/*
 * Front end for usage analytics. Each Track call checks a process-wide switch, makes sure the
 * report wrapper was initialised once, then hands the event to the wrapper and, in debug mode,
 * echoes it. The switch is a relaxed atomic, so a change reaches later calls without ordering any
 * other memory. The id setters bypass the switch. PageTriggerReporter wraps TrackPageTrigger in a
 * callback for code that only knows the ReportEventFn type.
 */
#include "common/util/analytics/analytics_facade.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "common/util/analytics/collector_url.h"
#include "common/util/analytics/report_wrapper.h"
#include "common/util/app_paths.h"
#include "common/util/config.h"
#include "common/util/debug_log.h"
#include "common/util/machine_id.h"
#include "common/util/system_info.h"

namespace {

constexpr char kStagingFileName[] = "/Report.dat";
constexpr int kMaxStagedRecords = 100;

// Starts on, so events raised before any configuration arrives are reported.
std::atomic<bool> AnalyticsSwitch{true};
std::once_flag g_report_init_once;

bool IsSwitchedOn() { return AnalyticsSwitch.load(std::memory_order_relaxed); }

}  // namespace

void EnsureReportInit() {
  // call_once runs the lambda in one thread and blocks concurrent callers until it returns, so no
  // event reaches the wrapper before ReportInit.
  std::call_once(g_report_init_once, [] {
    ReportInitSettings settings;
    settings.staging_file_path = GetCacheDir() + kStagingFileName;
    settings.collector_url = analytics::CollectorUrl();
    settings.distinct_id = GetMachineId();
    settings.is_login_id = false;
    settings.max_staged_records = kMaxStagedRecords;
    settings.app_build_version = Config::GetVersion();
    settings.os_name = GetOsName();
    settings.os_version = GetOsVersion();
    ReportInit(std::move(settings));
  });
}

void TrackPageTrigger(const std::string& event_id, const std::string& sender) {
  // The switch is tested before initialisation, so a process that stays switched off never
  // initialises the wrapper through these calls.
  if (!IsSwitchedOn()) return;
  EnsureReportInit();
  ReportPageTrigger(event_id, sender);
  if (Config::IsDebug()) DebugLog("%s %s", event_id.c_str(), sender.c_str());
}

void TrackEvent(const std::string& name, const std::string& sender) {
  if (!IsSwitchedOn()) return;
  EnsureReportInit();
  ReportEvent(name, sender);
  if (Config::IsDebug()) DebugLog("%s %s", name.c_str(), sender.c_str());
}

void TrackEventWithProperties(const std::string& name,
                              const std::map<std::string, std::string>& properties) {
  if (!IsSwitchedOn()) return;
  EnsureReportInit();
  ReportEventWithProperties(name, properties);
  if (Config::IsDebug()) DebugLog("%s", name.c_str());
}

void SetReportEnabled(bool on) { AnalyticsSwitch.store(on, std::memory_order_relaxed); }

void SetReportStudentId(const std::string& id) { ReportSetStudentId(id); }
void SetReportClassId(const std::string& id) { ReportSetClassId(id); }
void SetReportRoomId(const std::string& id) { ReportSetRoomId(id); }

// The lambda captures nothing, so the callback stays valid for any lifetime and reads the switch
// at each call rather than when it was made.
ReportEventFn PageTriggerReporter() {
  return [](const std::string& event_id, const std::string& sender) {
    TrackPageTrigger(event_id, sender);
  };
}
