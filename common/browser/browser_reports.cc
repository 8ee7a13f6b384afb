/*
 * Sends browser analytics events to a reporter that a test has installed, or to TrackPageTrigger
 * when none is set. ReportBrowserEvent copies the reporter while holding g_lock and calls it after
 * the lock is released.
 */
#include "common/browser/browser_reports.h"

#include <mutex>
#include <utility>

#include "common/util/analytics/analytics_facade.h"

namespace {

std::mutex g_lock;
ReportEventFn& Reporter() {
  // The reporter is allocated once and never deleted, so it is still usable during static
  // destruction.
  static ReportEventFn* reporter = new ReportEventFn;
  return *reporter;
}

}  // namespace

void ReportBrowserEvent(const std::string& event_id, const std::string& sender) {
  ReportEventFn reporter;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    reporter = Reporter();
  }
  // The call is made without g_lock held, so a reporter can call SetBrowserReporterForTesting
  // without deadlocking.
  if (reporter) {
    reporter(event_id, sender);
  } else {
    TrackPageTrigger(event_id, sender);
  }
}

ReportEventFn SetBrowserReporterForTesting(ReportEventFn reporter) {
  std::lock_guard<std::mutex> hold(g_lock);
  ReportEventFn previous = std::move(Reporter());
  Reporter() = std::move(reporter);
  return previous;
}
