#ifndef COMMON_BROWSER_BROWSER_REPORTS_H_
#define COMMON_BROWSER_BROWSER_REPORTS_H_

#include "common/util/report_callback.h"

// The analytics page triggers of the browser shell ("app_OnLoadError",
// "app_render_crash", ...): TrackPageTrigger unless a test has installed a
// reporter of its own. Any thread.
void ReportBrowserEvent(const std::string& event_id, const std::string& sender);

// Installs `reporter` (an empty function restores TrackPageTrigger) and
// returns the previous one.
ReportEventFn SetBrowserReporterForTesting(ReportEventFn reporter);

#endif  // COMMON_BROWSER_BROWSER_REPORTS_H_
